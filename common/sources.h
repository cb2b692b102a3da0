// Source tags of recognition requests. Comparisons are exact and case-sensitive.
#pragma once

namespace zv {

inline constexpr const char kSourceMenu[] = "ZorvanMenu";
inline constexpr const char kSourceUI[] = "ZorvanUI";
inline constexpr const char kSourceHook[] = "ZorvanHook";
inline constexpr const char kSourceTTPlayer[] = "TTPlayer";

}  // namespace zv
