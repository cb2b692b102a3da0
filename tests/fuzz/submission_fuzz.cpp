// What zv-server parses from a song submission: the PadBase64 body and the
// line inside it. A body that parses must encode back to a body that parses
// to the same submission.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/zv-server/pad_base64.h"
#include "tools/zv-server/submission.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto bytes = zv::PadBase64Decode(text)) {
    if (bytes->size() != text.size() / 4 * 3) std::abort();
  }
  std::string round = zv::PadBase64Encode(text);
  auto back = zv::PadBase64Decode(round);
  if (!back || back->compare(0, text.size(), text) != 0) std::abort();

  zv::Submission s;
  std::string error;
  if (zv::ParseSubmission(text, &s, &error)) {
    zv::Submission t;
    if (!zv::ParseSubmission(zv::EncodeSubmission(s), &t, &error) || t.title != s.title ||
        t.artist != s.artist || t.album != s.album || t.clip != s.clip || t.user != s.user)
      std::abort();
  }
  // The same line as the UI would send it.
  std::string line = "2%09";
  line.append(text);
  line.push_back('\0');
  zv::ParseSubmission(zv::PadBase64Encode(line), &s, &error);
  return 0;
}
