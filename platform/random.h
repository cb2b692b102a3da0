// Random numbers from the kernel's generator, for identifiers that must not
// repeat between installations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zv {

// Fills `buf` with `size` bytes from /dev/urandom; false when it cannot be read.
bool RandomBytes(void* buf, std::size_t size);

// A uniformly random number from 1 to `max` (inclusive); nullopt when no
// random bytes can be had or `max` is 0.
std::optional<std::uint64_t> RandomNumber(std::uint64_t max);

}  // namespace zv
