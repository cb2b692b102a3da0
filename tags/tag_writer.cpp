/*
 * Writes field values into a song file. Write copies the source to the target if they differ, then
 * loads the target under the shared tag-access lock with owner write permission granted while
 * saving. It sets values through keys chosen by the file's kind and saves. An MP3 has each tag
 * kind it already carries updated, and it gets ID3v2 keys as well when ID3v1 cannot carry the
 * values alone.
 */
#include "tags/tag_writer.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/text.h"
#include "tags/file_kind.h"
#include "tags/tag_file.h"
#include "tags/tag_keys.h"
#include "tags/tag_values.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

using K = KeyFamily;
// Subject is in neither order, and the RIFF order also leaves out the track, which has no INFO
// chunk.
constexpr K kFullOrder[] = {K::kTitle, K::kArtist, K::kAlbum, K::kTrack,
                            K::kComment, K::kGenre, K::kDate};
constexpr K kRiffOrder[] = {K::kTitle, K::kArtist, K::kAlbum, K::kComment, K::kGenre, K::kDate};

// Gives a read-only file its owner's write permission for the time of the
// save, and puts the original permissions back when it goes.
class WritableWhileSaving {
 public:
  explicit WritableWhileSaving(const std::string& path) : path_(path) {
    std::error_code ec;
    const auto st = fs::status(path_, ec);
    // Nothing changes when the status cannot be read or the owner can already write; changed_ then
    // stays false, so the destructor leaves the file alone.
    if (ec || (st.permissions() & fs::perms::owner_write) != fs::perms::none) return;
    original_ = st.permissions();
    fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add, ec);
    changed_ = !ec;
  }
  ~WritableWhileSaving() {
    std::error_code ec;
    if (changed_) fs::permissions(path_, original_, fs::perm_options::replace, ec);
  }
  // Copying is disabled so that only one object restores the permissions.
  WritableWhileSaving(const WritableWhileSaving&) = delete;
  WritableWhileSaving& operator=(const WritableWhileSaving&) = delete;

 private:
  std::string path_;
  fs::perms original_ = fs::perms::none;
  bool changed_ = false;
};

template <std::size_t N>
void SetKeys(TagFile* file, const K (&order)[N], TagKind kind, const TagFields& fields) {
  for (K family : order) file->SetValue(MakeKey(family, kind), *FieldOf(&fields, family));
}

bool Id3v1HoldsAll(const TagFields& fields) {
  for (K family : kFieldFamilies) {
    if (!Id3v1CanHold(family, *FieldOf(&fields, family))) return false;
  }
  return true;
}

void SetMp3Values(TagFile* file, const TagFields& fields) {
  const unsigned tags = file->Mp3TagType();
  // When the file has no tag at all, both ID3v1 and ID3v2 keys are set.
  if ((tags & (kTagId3v1 | kTagId3v2 | kTagRiff | kTagApe)) == 0) {
    SetKeys(file, kFullOrder, TagKind::kId3v1, fields);
    SetKeys(file, kFullOrder, TagKind::kId3v2, fields);
    return;
  }
  if (tags & kTagId3v2) SetKeys(file, kFullOrder, TagKind::kId3v2, fields);
  if (tags & kTagRiff) SetKeys(file, kRiffOrder, TagKind::kRiff, fields);
  if (tags & kTagId3v1) SetKeys(file, kFullOrder, TagKind::kId3v1, fields);
  if (tags & kTagApe) SetKeys(file, kFullOrder, TagKind::kApe, fields);
  // ID3v1 alone would turn Chinese into question marks and cut long texts.
  const bool only_v1 = (tags & (kTagId3v2 | kTagApe)) == 0;
  if (only_v1 && !Id3v1HoldsAll(fields)) SetKeys(file, kFullOrder, TagKind::kId3v2, fields);
}

void SetValues(TagFile* file, const TagFields& fields) {
  switch (file->Type()) {
    case kKindMp3:
      SetMp3Values(file, fields);
      break;
    case kKindWav:
    case kKindAvi:
      // The subject key is emptied separately because kRiffOrder does not include it.
      file->SetValue(FamilyKey(K::kSubject), "");
      SetKeys(file, kRiffOrder, TagKind::kBare, fields);
      break;
    case kKindOgg:
    case kKindWma:
    case kKindApe:
    case kKindMp4:
      SetKeys(file, kFullOrder, TagKind::kBare, fields);
      break;
    // Other kinds get no values, but Write still saves the file.
    default:
      break;
  }
}

}  // namespace

int TagWriter::Write(const std::string& source, const std::string& target,
                     const TagFields& fields) const {
  std::lock_guard<std::mutex> lock(TagAccessMutex());
  if (source != target) {
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return kWriteCopyFailed;
  }
  // This is declared before `file`, so it is destroyed after it and the permissions are restored
  // only once the TagFile is gone.
  WritableWhileSaving writable(target);
  // The target holds the source's bytes by now; it is the file written.
  TagFile file;
  if (file.Load(target, TagFile::Mode::kWrite) != kTagOk) return kWriteLoadFailed;
  SetValues(&file, fields);
  // The save result is returned unchanged, so WriteResultMessage gives its default text for any
  // code it does not list.
  return file.Save();
}

TagFields SaveFieldsOf(const MusicInfo& song) {
  TagFields fields;
  fields.title = FieldView(song.RecogTitle);
  fields.artist = FieldView(song.RecogArtist);
  fields.album = FieldView(song.RecogAlbum);
  // Only these four fields are set; track, genre, date and subject stay empty.
  fields.comment = FieldView(song.comment);
  return fields;
}

std::string_view WriteResultMessage(int result) {
  switch (result) {
    case kTagOk: return "保存成功";
    case kWriteCopyFailed: return "无法保存歌曲信息，不能访问歌曲文件。";
    case kWriteLoadFailed: return "无法保存歌曲信息，不能装载歌曲文件。";
    case kErrorSharingViolation: return "无法保存歌曲信息，歌曲文件正在被访问。";
    default: return "无法保存歌曲信息，歌曲文件异常。";
  }
}

}  // namespace zv
