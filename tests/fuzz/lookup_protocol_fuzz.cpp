// The lookup exchange from both ends: the engine decodes whatever a
// recognition server answers, and zv-server decodes whatever a client
// posts, then looks the fingerprint up in its catalogue.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/catalog.h"
#include "engine/engine_batch.h"
#include "engine/lookup_protocol.h"
#include "tests/fuzz/fuzz_home.h"

namespace {

// A catalogue of a few songs with fingerprints of a simple pattern.
zv::Catalog& SmallCatalog() {
  static zv::Catalog* catalog = [] {
    std::string error;
    auto c = zv::Catalog::Open(zv::fuzz::FuzzHome::Get() / "fuzz.zvcat", true, &error);
    if (!c) std::abort();
    for (std::uint32_t s = 1; s <= 3; ++s) {
      zv::SongInfo song;
      song.title = "t" + std::to_string(s);
      song.artist = "a";
      zv::FingerprintItems items(600);
      std::uint32_t x = s * 2654435761u;
      for (auto& w : items) w = x = x * 1664525u + 1013904223u;
      c->Add(&song, items, &error);
    }
    return c.release();
  }();
  return *catalog;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);

  zv::LookupAnswer answer = zv::DecodeLookupAnswer(body);
  zv::RecoTagInfo rec{};
  zv::ApplyAnswer(answer, &rec);
  zv::LookupAnswer again = zv::DecodeLookupAnswer(zv::EncodeLookupAnswer(answer));
  if (again.outcome != answer.outcome) std::abort();

  zv::LookupRequest request;
  std::string error;
  if (zv::DecodeLookupRequest(body, &request, &error)) {
    if (request.items.size() > zv::kMaxRequestItems) std::abort();
    zv::CatalogMatch match;
    SmallCatalog().Lookup(request.items, &match, &error);
    zv::LookupRequest back;
    if (!zv::DecodeLookupRequest(zv::EncodeLookupRequest(request), &back, &error) ||
        back.items != request.items || back.user != request.user)
      std::abort();
  }
  return 0;
}
