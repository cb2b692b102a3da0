// Private window messages from the service to the UI's main window.
#pragma once

namespace zv {

inline constexpr unsigned WM_USER = 0x400;
inline constexpr unsigned UM_RESULTS_READY = 1125;  // sent
inline constexpr unsigned UM_TASKS_QUEUED = 1126;   // posted, wParam: 8 UI, 9 hook, 10 menu
inline constexpr unsigned UM_BATCH_STARTED = 1127;  // sent
inline constexpr unsigned UM_SHOW_UI = 1129;        // posted, wParam: 1, 5 or 11

inline constexpr unsigned kQueuedFromUI = 8;
inline constexpr unsigned kQueuedFromHook = 9;
inline constexpr unsigned kQueuedFromMenu = 10;

inline constexpr unsigned kShowFromDownloadQueue = 1;
inline constexpr unsigned kShowFromUserStart = 5;
inline constexpr unsigned kShowFromAutoRun = 11;

// Title of the UI's main window, by which the service finds it.
inline constexpr const char kMainWindowTitle[] = "Zorvan Velmora";

}  // namespace zv
