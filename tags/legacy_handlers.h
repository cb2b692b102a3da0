// Hooks TagLib's parsing of Latin-1 fields so that legacy GBK texts read as
// Chinese, and its writing of ID3v1 so that it keeps what Latin-1 can hold.
#pragma once

namespace zv {

// Installs the handlers once per process; later calls do nothing. Every
// TagLib use of the process goes through them afterwards.
void InstallLegacyTextHandlers();

}  // namespace zv
