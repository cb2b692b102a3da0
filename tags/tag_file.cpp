/*
 * Opens one song file through TagLib by its kind and reads or changes its tag values by key. Load
 * checks the path and kind and notes whether another program has the file in use. It then has
 * Impl::Open build the TagLib file on a stream it owns. MP3 files address each of their tags
 * (ID3v1, ID3v2, APE) by tag kind, and WAV files use their RIFF INFO tag. Other kinds are copied
 * into a PropertyMap that is edited in memory and handed back on Save.
 */
#include "tags/tag_file.h"

#include <taglib/apefile.h>
#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <filesystem>
#include <system_error>

#include "platform/file_lock.h"
#include "tags/legacy_handlers.h"
#include "tags/tag_keys.h"
#include "tags/tag_values.h"

namespace zv {

// A function-local static, so the mutex exists from the first call on, whatever the order of
// static initialisation.
std::mutex& TagAccessMutex() {
  static std::mutex mu;
  return mu;
}

// State of one loaded file. Load replaces it whole, so a failed load leaves every member at its
// default.
struct TagFile::Impl {
  FileKind kind = kKindUnknown;
  bool in_use = false;
  // Declared before the file, which reads through it, so that it dies after.
  std::unique_ptr<TagLib::FileStream> stream;
  std::unique_ptr<TagLib::File> file;
  TagLib::MPEG::File* mpeg = nullptr;
  TagLib::RIFF::WAV::File* wav = nullptr;
  unsigned loaded_tags = 0;  // MP3 tag kinds found in the file
  // Holds TagLib::MPEG::File tag flags, not Mp3TagBits, ready to pass to save().
  int save_tags = 0;         // MP3 tags to write: those found and those created
  TagLib::PropertyMap properties;
  bool properties_changed = false;

  int Open(const std::string& path, bool read_only);
  unsigned FindMp3Tags() const;
  std::string Mp3Value(TagKind kind, KeyFamily family) const;
  bool SetMp3Value(TagKind kind, KeyFamily family, std::string_view value);
  bool SaveFile();
};

int TagFile::Impl::Open(const std::string& path, bool read_only) {
  // The stream opens read-only or read-write as asked; a stream that fails to open is reported as
  // access denied, whatever the cause.
  stream = std::make_unique<TagLib::FileStream>(path.c_str(), read_only);
  if (!stream->isOpen()) return kErrorAccessDenied;
  // Audio properties are never asked for; not reading them keeps loading fast.
  switch (kind) {
    case kKindMp3: {
      auto f = std::make_unique<TagLib::MPEG::File>(
          stream.get(), TagLib::ID3v2::FrameFactory::instance(), false);
      // mpeg and wav are typed views of file for the calls that need a kind's own tags; they stay
      // null for the other kinds and choose the code paths below.
      mpeg = f.get();
      file = std::move(f);
      break;
    }
    case kKindWav: {
      auto f = std::make_unique<TagLib::RIFF::WAV::File>(stream.get(), false);
      wav = f.get();
      file = std::move(f);
      break;
    }
    case kKindOgg:
      file = std::make_unique<TagLib::Ogg::Vorbis::File>(stream.get(), false);
      break;
    case kKindWma:
      file = std::make_unique<TagLib::ASF::File>(stream.get(), false);
      break;
    case kKindApe:
      file = std::make_unique<TagLib::APE::File>(stream.get(), false);
      break;
    case kKindMp4:
      file = std::make_unique<TagLib::MP4::File>(stream.get(), false);
      break;
    default:
      return kErrorNotSupported;
  }
  if (!file->isValid()) return kErrorInvalidData;
  // TagLib accepts any bytes as MP3; a file without MPEG audio after its
  // tags (empty, cut inside the tag, not an MP3 at all) is refused here. A
  // frame found inside the ID3v1 tag is tag text, not audio: saving would
  // rewrite it and leave a file that no longer loads.
  if (mpeg != nullptr) {
    const auto first = mpeg->firstFrameOffset();
    // A negative offset means no frame was found. An ID3v1 tag fills the last 128 bytes, so a
    // first frame at length - 128 or later lies inside it.
    if (first < 0 || (mpeg->hasID3v1Tag() && first >= mpeg->length() - 128)) return kErrorInvalidData;
    loaded_tags = FindMp3Tags();
    // Every tag present at load is written back on save, translated from Mp3TagBits into TagLib's
    // flags.
    if (loaded_tags & kTagId3v1) save_tags |= TagLib::MPEG::File::ID3v1;
    if (loaded_tags & kTagId3v2) save_tags |= TagLib::MPEG::File::ID3v2;
    if (loaded_tags & kTagApe) save_tags |= TagLib::MPEG::File::APE;
  } else if (wav == nullptr) {
    // Kinds other than MP3 and WAV are edited through this copy of their properties; WAV reads and
    // writes its INFO tag directly.
    properties = file->properties();
  }
  return kTagOk;
}

unsigned TagFile::Impl::FindMp3Tags() const {
  unsigned bits = 0;
  if (mpeg->hasID3v1Tag()) bits |= kTagId3v1;
  if (mpeg->hasID3v2Tag()) bits |= kTagId3v2;
  if (mpeg->hasAPETag()) {
    // An APE footer version of 1000 counts as APEv1, any other version as APEv2.
    bits |= mpeg->APETag()->footer()->version() == 1000 ? kTagApeV1 : kTagApeV2;
  }
  return bits;
}

std::string TagFile::Impl::Mp3Value(TagKind kind, KeyFamily family) const {
  switch (kind) {
    case TagKind::kId3v1:
      // A tag the file lacks gives the empty text, the same as a missing value.
      return mpeg->hasID3v1Tag() ? Id3v1Value(*mpeg->ID3v1Tag(), family) : std::string();
    case TagKind::kId3v2:
      return mpeg->ID3v2Tag() != nullptr ? Id3v2Value(*mpeg->ID3v2Tag(), family) : std::string();
    case TagKind::kApe:
      return mpeg->APETag() != nullptr ? ApeValue(*mpeg->APETag(), family) : std::string();
    default:
      return {};
  }
}

bool TagFile::Impl::SetMp3Value(TagKind kind, KeyFamily family, std::string_view value) {
  if (family == KeyFamily::kSubject) return false;
  switch (kind) {
    case TagKind::kId3v1:
      // Passing true creates the tag when it is absent, and its flag in save_tags makes SaveFile
      // write it.
      SetId3v1Value(mpeg->ID3v1Tag(true), family, value);
      save_tags |= TagLib::MPEG::File::ID3v1;
      return true;
    case TagKind::kId3v2:
      SetId3v2Value(mpeg->ID3v2Tag(true), family, value);
      save_tags |= TagLib::MPEG::File::ID3v2;
      return true;
    case TagKind::kApe:
      SetApeValue(mpeg->APETag(true), family, value);
      save_tags |= TagLib::MPEG::File::APE;
      return true;
    default:
      return false;  // bare keys, and RIFF-wrapped tags TagLib cannot write
  }
}

bool TagFile::Impl::SaveFile() {
  if (mpeg != nullptr) {
    // An existing ID3v2.3 tag stays 2.3 for the players that read no other.
    const auto* v2 = mpeg->ID3v2Tag();
    const bool keep_v3 =
        (loaded_tags & kTagId3v2) && v2 != nullptr && v2->header()->majorVersion() == 3;
    // StripNone leaves tags that are not in save_tags in the file; DoNotDuplicate keeps TagLib
    // from copying one tag's values into the others.
    return mpeg->save(save_tags, TagLib::File::StripNone,
                      keep_v3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4,
                      TagLib::File::DoNotDuplicate);
  }
  if (wav != nullptr) return wav->save();
  // The map goes back into the file only when SetValue changed it, so a save with no edits leaves
  // these tags as TagLib read them.
  if (properties_changed) file->setProperties(properties);
  return file->save();
}

TagFile::TagFile() : impl_(std::make_unique<Impl>()) {}
TagFile::~TagFile() = default;

int TagFile::Load(const std::string& path, Mode mode) {
  // A fresh Impl first, so nothing of an earlier load survives even when this one fails early.
  impl_ = std::make_unique<Impl>();
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return kErrorFileNotFound;
  if (!std::filesystem::is_regular_file(status)) return kErrorAccessDenied;
  const FileKind kind = FileKindOfPath(path);
  // AVI has a kind of its own but is refused like an unknown extension.
  if (kind == kKindUnknown || kind == kKindAvi) return kErrorNotSupported;
  // Installed before the first parse, so Latin-1 fields in this file already decode GBK-aware.
  InstallLegacyTextHandlers();

  bool read_only = mode == Mode::kRead;
  // A file in use is still opened, but read-only; in_use then makes Save fail with
  // kErrorSharingViolation instead of writing.
  if (!read_only && FileInUse(path)) {
    impl_->in_use = true;
    read_only = true;
  }
  impl_->kind = kind;
  const int rc = impl_->Open(path, read_only);
  // On failure Impl is reset, so Type() gives kKindUnknown, and GetValue and SetValue find no
  // file.
  if (rc != kTagOk) impl_ = std::make_unique<Impl>();
  return rc;
}

// The stored kind counts only while a TagLib file exists.
int TagFile::Type() const { return impl_->file ? impl_->kind : kKindUnknown; }

unsigned TagFile::Mp3TagType() const { return impl_->mpeg != nullptr ? impl_->loaded_tags : 0; }

std::string TagFile::GetValue(std::string_view key) const {
  KeyFamily family;
  TagKind kind;
  if (!impl_->file || !ParseKey(key, &family, &kind)) return {};
  if (impl_->mpeg != nullptr) return impl_->Mp3Value(kind, family);
  // Files other than MP3 hold only bare keys; a key qualified by a tag kind finds nothing in them.
  if (kind != TagKind::kBare) return {};
  if (impl_->wav != nullptr) return InfoValue(*impl_->wav->InfoTag(), family);
  return PropertyValue(impl_->properties, family);
}

bool TagFile::SetValue(std::string_view key, std::string_view value) {
  KeyFamily family;
  TagKind kind;
  if (!impl_->file || !ParseKey(key, &family, &kind)) return false;
  if (impl_->mpeg != nullptr) return impl_->SetMp3Value(kind, family, value);
  if (kind != TagKind::kBare) return false;
  if (impl_->wav != nullptr) {
    // A WAV file refuses a track number but accepts the subject, unlike the property-map kinds
    // below.
    if (family == KeyFamily::kTrack) return false;
    SetInfoValue(impl_->wav->InfoTag(), family, value);
    return true;
  }
  // The subject exists only in RIFF INFO tags, so the property map has no place for it.
  if (family == KeyFamily::kSubject) return false;
  SetPropertyValue(&impl_->properties, family, value);
  impl_->properties_changed = true;
  return true;
}

int TagFile::Save() {
  if (!impl_->file) return kErrorInvalidData;
  // in_use is tested before readOnly because a file in use was opened read-only and would
  // otherwise report access denied.
  if (impl_->in_use) return kErrorSharingViolation;
  if (impl_->file->readOnly()) return kErrorAccessDenied;
  return impl_->SaveFile() ? kTagOk : kErrorWriteFault;
}

}  // namespace zv
