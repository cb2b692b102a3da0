// The service's view of zvc.img and svr.img: the address of a registration
// server request, the server lists of svr.img and the rewrite of the server
// line in a section of zvc.img.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zv {

// regsvr + `path` + byte length of the plain text + ";" + its encoding,
// where the plain text is InstallationId ";" Version "," InstallSource.
// The empty text (and a log line) when zvc.img has no regsvr.
std::string ReportQuery(std::string_view path);

// Values of `prefix`0 ... `prefix`(svrnum - 1) of `section` in the file
// `svr_img`, in key order, missing keys skipped. `*has_count` tells whether
// svrnum was present.
std::vector<std::string> ReadServerList(const std::string& svr_img, std::string_view section,
                                        std::string_view prefix, bool* has_count);

// Replaces the first line of `section` whose key starts with `prefix` (any
// case) by prefix=value, keeping every other line. False when the section
// has no such line (nothing is written) or the file cannot be written.
bool RewriteServerLine(const std::string& zvc_img, std::string_view section, std::string_view prefix,
                       std::string_view value);

}  // namespace zv
