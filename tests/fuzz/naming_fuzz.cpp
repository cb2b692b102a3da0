// Naming rules and similarity over any recognised values: a name that is
// built must be a plain file name, and similarity stays within 0 and 1.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/records.h"
#include "tests/fuzz/fuzz_home.h"
#include "ui/core/naming.h"
#include "ui/core/similarity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view custom = zv::fuzz::TakeUntil(&rest, '\n');
  zv::NamingSong song;
  song.title = zv::fuzz::TakeUntil(&rest, '\n');
  song.artist = zv::fuzz::TakeUntil(&rest, '\n');
  song.album = zv::fuzz::TakeUntil(&rest, '\n');
  song.filename = rest;

  zv::NamingRule rule;
  rule.type = static_cast<std::int8_t>(data[0]) % 8;
  rule.custom = std::string(custom);
  std::string name = zv::BuildFileName(rule, song);
  if (name.find('/') != std::string::npos) std::abort();
  zv::CheckCustomTemplate(custom);
  zv::NamingLabel(rule.type, custom);
  zv::NamingTypeName(rule.type);
  zv::FindNamingType(name, song, custom);

  // The same through records: fields filled to the brim, no terminator.
  zv::MusicInfo songs[2];
  std::memset(songs, 'x', sizeof songs);
  std::memcpy(songs[0].RecogTitle, song.title.data(), std::min(song.title.size(), sizeof songs[0].RecogTitle));
  zv::ApplyNamingToAll(rule, songs, 2);

  for (std::size_t n = 0; n < 4; ++n) {
    float s = zv::Similarity(song.title, song.artist, n);
    if (!(s >= 0.0f && s <= 1.0f)) std::abort();
  }
  return 0;
}
