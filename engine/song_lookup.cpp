/*
 * Picks how fingerprints are looked up: an http or https address goes to the server lookup, and
 * anything else is a local catalogue opened once here. Every address that cannot be used yields a
 * FailingLookup that repeats its reason on each call.
 */
#include "engine/song_lookup.h"

#include "engine/catalog.h"
#include "engine/http_lookup.h"
#include "platform/text.h"

namespace zv {
namespace {

class FailingLookup : public SongLookup {
 public:
  explicit FailingLookup(std::string why) : why_(std::move(why)) {}
  LookupAnswer Lookup(const FingerprintItems&, unsigned) override {
    LookupAnswer a;
    a.error = why_;
    return a;
  }

 private:
  std::string why_;
};

class CatalogLookup : public SongLookup {
 public:
  explicit CatalogLookup(std::unique_ptr<Catalog> catalog) : catalog_(std::move(catalog)) {}
  LookupAnswer Lookup(const FingerprintItems& items, unsigned) override {
    LookupAnswer a;
    CatalogMatch m;
    // False with no error text means no match; false with text leaves the outcome at its kFailed
    // default, with the text as the reason.
    if (catalog_->Lookup(items, &m, &a.error)) {
      a.outcome = LookupOutcome::kMatch;
      a.song = m.song;
      a.ber = m.alignment.ber;
    } else if (a.error.empty()) {
      a.outcome = LookupOutcome::kNoMatch;
    }
    return a;
  }

 private:
  std::unique_ptr<Catalog> catalog_;
};

// "file:///a/b" and "file://localhost/a/b" name /a/b; any other host is not ours.
bool FileUrlPath(const std::string& url, std::string* path) {
  std::string rest = url.substr(7);
  if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
  if (rest.empty() || rest[0] != '/') return false;
  *path = rest;
  return true;
}

}  // namespace

std::unique_ptr<SongLookup> MakeSongLookup(const LookupSettings& settings) {
  const std::string& server = settings.server;
  if (StartsWithIgnoreCase(server, "http://") || StartsWithIgnoreCase(server, "https://"))
    return MakeHttpLookup(server, ReadProxyChoice(settings.conf_ini), settings.user);
  std::string path = server;
  if (StartsWithIgnoreCase(server, "file://") && !FileUrlPath(server, &path))
    return std::make_unique<FailingLookup>("cannot use the address " + server);
  if (path.empty()) return std::make_unique<FailingLookup>("no recognition server was given");
  std::string error;
  auto catalog = Catalog::Open(path, false, &error);
  if (!catalog) return std::make_unique<FailingLookup>(error);
  return std::make_unique<CatalogLookup>(std::move(catalog));
}

}  // namespace zv
