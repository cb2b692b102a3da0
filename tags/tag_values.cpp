/*
 * Maps each key family onto the storage of each TagLib tag format and converts between UTF-8 and
 * TagLib strings at the edges. The formats are ID3v1 fields, ID3v2 frames, APE items, RIFF INFO
 * chunks and the generic property map. Readers return empty text when a family has no place in the
 * format. The ID3v2, APE, INFO and property setters remove the stored value when given empty text.
 * Id3v1CanHold tells whether ID3v1's fixed fields would keep a value unchanged.
 */
#include "tags/tag_values.h"

#include <taglib/apetag.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>

#include <cstdlib>

#include "tags/legacy_handlers.h"

namespace zv {
namespace {

TagLib::String ToTag(std::string_view utf8) {
  return TagLib::String(std::string(utf8), TagLib::String::UTF8);
}

// to8Bit(true) yields UTF-8, so values leave this file in the same encoding that ToTag expects.
std::string FromTag(const TagLib::String& s) { return s.to8Bit(true); }

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The leading number of a text such as "3/12"; 0 when there is none.
unsigned LeadingNumber(std::string_view s) {
  unsigned n = 0;
  // The loop stops at the first non-digit or after nine digits, so the result stays below one
  // billion and fits an unsigned. For example, "3/12" gives 3 and "x7" gives 0.
  for (std::size_t i = 0; i < s.size() && i < 9 && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = n * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return n;
}

// A zero ID3v1 year or track means unset, so it reads back as empty text rather than "0".
std::string NumberText(unsigned n) { return n == 0 ? std::string() : std::to_string(n); }

// ID3v2 frame of each family; the comment is a COMM frame of its own kind.
const char* Id3v2FrameId(KeyFamily family) {
  switch (family) {
    case KeyFamily::kTitle: return "TIT2";
    case KeyFamily::kArtist: return "TPE1";
    case KeyFamily::kAlbum: return "TALB";
    case KeyFamily::kDate: return "TDRC";
    case KeyFamily::kTrack: return "TRCK";
    case KeyFamily::kGenre: return "TCON";
    case KeyFamily::kComment:
    // The comment is found through PlainComment and the subject has no ID3v2 frame, so both get
    // null here.
    case KeyFamily::kSubject: break;
  }
  return nullptr;
}

// The comment is the COMM frame without a description; described ones
// ("iTunNORM" and the like) are other programs' data and are left alone.
TagLib::ID3v2::CommentsFrame* PlainComment(const TagLib::ID3v2::Tag& tag) {
  // Only the first COMM frame with an empty description is used; later plain ones are not read.
  for (auto* frame : tag.frameList("COMM")) {
    auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
    if (comment != nullptr && comment->description().isEmpty()) return comment;
  }
  return nullptr;
}

void SetId3v2Comment(TagLib::ID3v2::Tag* tag, std::string_view value) {
  while (auto* old = PlainComment(*tag)) tag->removeFrame(old);
  // An empty value stops after the removal, which is how the comment is cleared.
  if (value.empty()) return;
  // Latin-1 is declared only; a text outside it is written as Unicode.
  auto* frame = new TagLib::ID3v2::CommentsFrame(TagLib::String::Latin1);
  frame->setLanguage("eng");
  frame->setText(ToTag(value));
  // TagLib's addFrame makes the tag the owner of the frame allocated above.
  tag->addFrame(frame);
}

const char* ApeKey(KeyFamily family) {
  switch (family) {
    case KeyFamily::kTitle: return "TITLE";
    case KeyFamily::kArtist: return "ARTIST";
    case KeyFamily::kAlbum: return "ALBUM";
    case KeyFamily::kComment: return "COMMENT";
    case KeyFamily::kDate: return "YEAR";
    case KeyFamily::kTrack: return "TRACK";
    case KeyFamily::kGenre: return "GENRE";
    // The subject has no APE item, so its reads give empty text and its writes do nothing.
    case KeyFamily::kSubject: break;
  }
  return nullptr;
}

const char* PropertyName(KeyFamily family) {
  switch (family) {
    case KeyFamily::kTitle: return "TITLE";
    case KeyFamily::kArtist: return "ARTIST";
    case KeyFamily::kAlbum: return "ALBUM";
    case KeyFamily::kComment: return "COMMENT";
    case KeyFamily::kDate: return "DATE";
    case KeyFamily::kTrack: return "TRACKNUMBER";
    case KeyFamily::kGenre: return "GENRE";
    case KeyFamily::kSubject: break;
  }
  return nullptr;
}

}  // namespace

std::string Id3v1Value(const TagLib::ID3v1::Tag& tag, KeyFamily family) {
  switch (family) {
    case KeyFamily::kTitle: return FromTag(tag.title());
    case KeyFamily::kArtist: return FromTag(tag.artist());
    case KeyFamily::kAlbum: return FromTag(tag.album());
    // Only the comment passes through RedecodeLatin1 before conversion.
    case KeyFamily::kComment: return FromTag(RedecodeLatin1(tag.comment()));
    case KeyFamily::kDate: return NumberText(tag.year());
    case KeyFamily::kTrack: return NumberText(tag.track());
    case KeyFamily::kGenre: return FromTag(tag.genre());
    case KeyFamily::kSubject: break;
  }
  return {};
}

void SetId3v1Value(TagLib::ID3v1::Tag* tag, KeyFamily family, std::string_view value) {
  switch (family) {
    case KeyFamily::kTitle: tag->setTitle(ToTag(value)); break;
    case KeyFamily::kArtist: tag->setArtist(ToTag(value)); break;
    case KeyFamily::kAlbum: tag->setAlbum(ToTag(value)); break;
    case KeyFamily::kComment: tag->setComment(ToTag(value)); break;
    // Only the first four characters count: "2019-05-01" stores 2019 and "19xx" stores 19.
    case KeyFamily::kDate: tag->setYear(LeadingNumber(value.substr(0, 4))); break;
    case KeyFamily::kTrack: {
      const unsigned track = LeadingNumber(value);
      // The ID3v1 track is one byte, so values from 1 to 255 are kept. Anything larger, such as
      // "300", becomes 0, which reads back as empty.
      tag->setTrack(track <= 255 ? track : 0);
      break;
    }
    case KeyFamily::kGenre: tag->setGenre(ToTag(value)); break;
    case KeyFamily::kSubject: break;
  }
}

bool Id3v1CanHold(KeyFamily family, std::string_view value) {
  if (value.empty()) return true;
  switch (family) {
    case KeyFamily::kTitle:
    case KeyFamily::kArtist:
    case KeyFamily::kAlbum:
    case KeyFamily::kComment: {
      const TagLib::String text = ToTag(value);
      // 28 bytes for the comment: the last two hold the track number.
      const unsigned room = family == KeyFamily::kComment ? 28 : 30;
      // The room is counted in characters of TagLib's String. Text with leading or trailing
      // blanks, such as "Song ", fails because it would not read back unchanged.
      return text.isLatin1() && text.size() <= room && text.stripWhiteSpace() == text;
    }
    case KeyFamily::kDate:
      // A leading zero would be lost on reading back: "0999" would read as "999". "2019" fits, but
      // "20190" does not.
      return AllDigits(value) && value.size() <= 4 && value[0] != '0';
    case KeyFamily::kTrack:
      // "7" and "255" fit; "07", "256" and "3/12" do not.
      return AllDigits(value) && value.size() <= 3 && value[0] != '0' &&
             LeadingNumber(value) <= 255;
    case KeyFamily::kGenre:
      // genreIndex gives 255 for a name outside the ID3v1 genre list.
      return TagLib::ID3v1::genreIndex(ToTag(value)) != 255;
    case KeyFamily::kSubject:
      // A non-empty subject never fits, so any subject makes Id3v1HoldsAll in the writer fail.
      break;
  }
  return false;
}

std::string Id3v2Value(const TagLib::ID3v2::Tag& tag, KeyFamily family) {
  switch (family) {
    case KeyFamily::kComment: {
      const auto* comment = PlainComment(tag);
      return comment == nullptr ? std::string() : FromTag(comment->text());
    }
    case KeyFamily::kGenre:
      return FromTag(tag.genre());  // resolves ID3v1 genre numbers such as "(17)"
    default:
      break;
  }
  const char* id = Id3v2FrameId(family);
  if (id == nullptr) return {};
  const auto& frames = tag.frameList(id);
  // Only the first frame with the ID counts, read through its toString text.
  return frames.isEmpty() ? std::string() : FromTag(frames.front()->toString());
}

void SetId3v2Value(TagLib::ID3v2::Tag* tag, KeyFamily family, std::string_view value) {
  if (family == KeyFamily::kComment) {
    SetId3v2Comment(tag, value);
    return;
  }
  const char* id = Id3v2FrameId(family);
  if (id == nullptr) return;
  // All frames with the ID are removed first, so the setter leaves at most one, and empty text
  // clears the family.
  tag->removeFrames(id);
  if (value.empty()) return;
  // Latin-1 is declared only; TagLib writes a text outside it as Unicode.
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::Latin1);
  frame->setText(ToTag(value));
  tag->addFrame(frame);
}

std::string ApeValue(const TagLib::APE::Tag& tag, KeyFamily family) {
  const char* key = ApeKey(family);
  if (key == nullptr) return {};
  const auto& items = tag.itemListMap();
  // This is an exact key lookup; a missing item reads as empty text.
  const auto it = items.find(key);
  return it == items.end() ? std::string() : FromTag(it->second.toString());
}

void SetApeValue(TagLib::APE::Tag* tag, KeyFamily family, std::string_view value) {
  const char* key = ApeKey(family);
  if (key == nullptr) return;
  if (value.empty()) {
    tag->removeItem(key);
  } else {
    // The final true replaces any existing item under the key instead of adding a second value.
    tag->addValue(key, ToTag(value), true);
  }
}

std::string InfoValue(const TagLib::RIFF::Info::Tag& tag, KeyFamily family) {
  // Families whose base key is not four characters, such as kTrack with "TRACK", have no INFO
  // chunk and read as empty.
  if (FamilyKey(family).size() != 4) return {};
  return FromTag(tag.fieldText(TagLib::ByteVector(FamilyKey(family).data(), 4)));
}

void SetInfoValue(TagLib::RIFF::Info::Tag* tag, KeyFamily family, std::string_view value) {
  // RIFF INFO chunk names have four letters; there is no track chunk.
  if (FamilyKey(family).size() != 4) return;
  const TagLib::ByteVector id(FamilyKey(family).data(), 4);
  if (value.empty()) {
    tag->removeField(id);
  } else {
    tag->setFieldText(id, ToTag(value));
  }
}

std::string PropertyValue(const TagLib::PropertyMap& map, KeyFamily family) {
  const char* name = PropertyName(family);
  if (name == nullptr) return {};
  const auto it = map.find(name);
  // A missing property or an empty list reads as empty; when there are several values, only the
  // first is returned.
  if (it == map.end() || it->second.isEmpty()) return {};
  return FromTag(it->second.front());
}

void SetPropertyValue(TagLib::PropertyMap* map, KeyFamily family, std::string_view value) {
  const char* name = PropertyName(family);
  if (name == nullptr) return;
  if (value.empty()) {
    map->erase(name);
  } else {
    // The whole list is replaced by this one value, dropping any others.
    map->replace(name, TagLib::StringList(ToTag(value)));
  }
}

}  // namespace zv
