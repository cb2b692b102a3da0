// Registry keys and values the deliverables agree on.
#pragma once

namespace zv::reg {

inline constexpr const char kHive[] = "HKEY_LOCAL_MACHINE";
inline constexpr const char kZorvanKey[] = "SOFTWARE\\ZORVAN";
inline constexpr const char kHomeValue[] = "MINI_HOME_PATH";        // string, <= 260 bytes
inline constexpr const char kNewVersionValue[] = "NEW_VERSION";     // string, <= 64 bytes
inline constexpr const char kInstallationIdValue[] = "InstallationId";
inline constexpr const char kInstallSourceValue[] = "InstallSource";
inline constexpr const char kRunKey[] = "SoftWare\\MicroSoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char kRunValue[] = "ZvVelmora";

}  // namespace zv::reg
