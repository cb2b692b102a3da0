// Files and folders below the home directory, with their canonical spelling.
#pragma once

namespace zv::home {

// Program names without a path or extension.
inline constexpr const char kUiProgram[] = "ZvVelmoraUI";
inline constexpr const char kServiceProgram[] = "ZvVelmora";
inline constexpr const char kEngineProgram[] = "ruvaZadezo";
inline constexpr const char kHttpProgram[] = "UrlCourier";
// Paths are relative to the home directory and use forward slashes. "Data/" and "data/" are kept
// with their different cases, exactly as written.
inline constexpr const char kDatabase[] = "Data/my.dat";
inline constexpr const char kTaskFile[] = "Data/taginfo.dat";
inline constexpr const char kConfIni[] = "conf.ini";
inline constexpr const char kZvcImg[] = "face/zvc.img";
inline constexpr const char kSvrImg[] = "face/svr.img";
inline constexpr const char kAgentLog[] = "data/agent.log";
inline constexpr const char kQueueLog[] = "data/queue.log";
inline constexpr const char kDbLog[] = "data/db.log";
inline constexpr const char kCommonLog[] = "data/common.log";
inline constexpr const char kUpdateDir[] = "update";
// The updater lives inside kUpdateDir.
inline constexpr const char kUpdater[] = "update/Patchling";
inline constexpr const char kReportLog[] = "data/UIA.log";

}  // namespace zv::home
