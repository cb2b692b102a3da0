// Song submissions as the UI posts them: the body is the PadBase64 of "2%09"
// followed by the line
//   SRC:<version>|ACT:COMMIT|U:<user>|T:<title>|AR:<artist>|AB:<album>|BY:<name>|LEN:<n>|<clip>
// and its terminating zero byte, where <clip> is the PadBase64 of an MP3
// clip of n bytes.
#pragma once

#include <string>
#include <string_view>

namespace zv {

struct Submission {
  std::string version;
  std::string user;
  std::string title;
  std::string artist;
  std::string album;
  std::string by;
  std::string clip;  // the clip's bytes
};

// Decodes and checks a body: the prefix, the action, title and artist
// present and shorter than 96 bytes, album and name shorter than 96 bytes,
// and a clip of exactly LEN bytes. False with the reason otherwise.
bool ParseSubmission(std::string_view body, Submission* out, std::string* error);

// The body the UI would send for `s` (for tests and tools).
std::string EncodeSubmission(const Submission& s);

}  // namespace zv
