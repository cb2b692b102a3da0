/*
 * Reads tag values out of song files under the shared tag-access lock and copies the start of some
 * values into fixed-size record fields. Inspect loads the file, then picks either the single
 * preferred tag kind of an MP3 or the bare keys of a WMA. It fills every field family through keys
 * built by MakeKey, and Read keeps only the fields.
 */
#include "tags/tag_reader.h"

#include <mutex>

#include "platform/text.h"
#include "tags/file_kind.h"
#include "tags/tag_file.h"
#include "tags/tag_keys.h"

namespace zv {
namespace {

// The one tag an MP3 file is read from.
TagKind PreferredTag(unsigned tag_kinds) {
  // kTagApe covers both APE bits. For example, 0x101 gives kApe, 0x03 gives kId3v2, and no bits
  // give kBare, so nothing is read.
  if (tag_kinds & kTagApe) return TagKind::kApe;
  if (tag_kinds & kTagId3v2) return TagKind::kId3v2;
  if (tag_kinds & kTagRiff) return TagKind::kRiff;
  if (tag_kinds & kTagId3v1) return TagKind::kId3v1;
  return TagKind::kBare;
}

void ReadAll(const TagFile& file, TagKind kind, TagFields* fields) {
  // Each family in kFieldFamilies is overwritten with the value under its suffixed key; for
  // example, kTitle with kId3v2 reads "INAM_v2".
  for (KeyFamily family : kFieldFamilies) *FieldOf(fields, family) = file.GetValue(MakeKey(family, kind));
}

template <typename Record>
void CopyInto(const TagFields& fields, Record* r) {
  const auto head = [](const std::string& s, std::size_t max) {
    return std::string_view(s).substr(0, Utf8PrefixLength(s, max));
  };
  // The copy leaves out one byte of each array, and Utf8PrefixLength keeps the cut on a character
  // boundary.
  CopyToField(r->FileTitle, head(fields.title, sizeof r->FileTitle - 1));
  CopyToField(r->FileArtist, head(fields.artist, sizeof r->FileArtist - 1));
  CopyToField(r->FileAlbum, head(fields.album, sizeof r->FileAlbum - 1));
}

}  // namespace

int TagReader::Inspect(const std::string& path, TagInfo* info) const {
  *info = TagInfo();
  // info is reset before this point, so a failed load returns with it empty. Inspect and
  // TagWriter::Write take this same mutex, so they do not run at the same time.
  std::lock_guard<std::mutex> lock(TagAccessMutex());
  TagFile file;
  const int rc = file.Load(path, TagFile::Mode::kRead);
  if (rc != kTagOk) return rc;
  info->kind = file.Type();
  if (info->kind == kKindMp3) {
    info->tag_kinds = file.Mp3TagType();
    const TagKind kind = PreferredTag(info->tag_kinds);
    if (kind != TagKind::kBare) ReadAll(file, kind, &info->fields);
  } else if (info->kind == kKindWma) {
    // Kinds other than MP3 and WMA still return kTagOk, with empty fields.
    ReadAll(file, TagKind::kBare, &info->fields);
  }
  return kTagOk;
}

TagFields TagReader::Read(const std::string& path) const {
  TagInfo info;
  // The load result is dropped here; after a failure the fields are empty from the reset in
  // Inspect.
  Inspect(path, &info);
  return info.fields;
}

void CopyFileFields(const TagFields& fields, MusicInfo* song) { CopyInto(fields, song); }
void CopyFileFields(const TagFields& fields, RecoTagInfo* task) { CopyInto(fields, task); }

}  // namespace zv
