/*
 * Builds the suggested new file name of a recognised song and supports the settings page that
 * chooses the naming rule. BuildFileName goes through BuildUnchecked, which picks the build by
 * rule type and takes the extension from the current file name, and then refuses any name holding
 * '/'. FindNamingType and ApplyNamingToAll reuse BuildFileName, so they work only with names it
 * produces. The remaining functions give the texts the settings page shows.
 */
#include "ui/core/naming.h"

#include <utility>

#include "platform/text.h"

namespace zv {
namespace {

// Indexed by NamingType, so the order must follow the enum values 0 to 5.
constexpr std::string_view kTypeNames[kNamingTypeCount] = {
    "歌名", "歌手_歌名", "歌名_歌手", "专辑_歌名", "原文件名", "自定义",
};

// The example song of the settings page.
constexpr std::string_view kExampleTitle = "海风";
constexpr std::string_view kExampleArtist = "陈默";
constexpr std::string_view kExampleAlbum = "远方";

// Takes everything from the last dot on, the dot included, so "a.b.flac" gives ".flac"; a name
// with no dot gets ".mp3".
std::string Extension(std::string_view filename) {
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos) return ".mp3";
  return std::string(filename.substr(dot));
}

std::string Join(std::string_view first, std::string_view second, std::string_view ext) {
  // If either part is missing there is no name at all, rather than one with a dangling separator.
  if (first.empty() || second.empty()) return {};
  std::string name(first);
  name += '_';
  name += second;
  name += ext;
  return name;
}

// Replaces the placeholders of the template in one pass, so that a value
// that itself holds a placeholder word ("歌名乐队") is kept as it is.
std::string FillTemplate(std::string_view custom, const NamingSong& song) {
  const std::pair<std::string_view, std::string_view> fills[] = {
      {kPlaceholderArtist, song.artist},
      {kPlaceholderTitle, song.title},
      {kPlaceholderAlbum, song.album},
  };
  std::string out;
  std::size_t pos = 0;
  // Works byte by byte. At each position the placeholders are tried in the order artist, title,
  // album, and the first that matches is replaced; otherwise one byte is copied. The default
  // template with artist X and title Y gives "X-Y".
  while (pos < custom.size()) {
    bool filled = false;
    for (const auto& [word, value] : fills) {
      if (custom.substr(pos, word.size()) == word) {
        out += value;
        pos += word.size();
        filled = true;
        break;
      }
    }
    if (!filled) out += custom[pos++];
  }
  return out;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string BuildCustom(std::string_view custom, const NamingSong& song, const std::string& ext) {
  // A template with no placeholder would give every song the same name, so it makes none.
  if (!Contains(custom, kPlaceholderArtist) && !Contains(custom, kPlaceholderTitle) &&
      !Contains(custom, kPlaceholderAlbum)) {
    return {};
  }
  // Only all three values being empty is refused; a single empty value just leaves its part of the
  // name empty.
  if (song.artist.empty() && song.title.empty() && song.album.empty()) return {};
  std::string name = FillTemplate(custom, song);
  // The extension is added unless the filled name already ends with it, so a template ending in
  // ".mp3" does not give ".mp3.mp3" for an mp3 file.
  if (name.size() < ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) {
    name += ext;
  }
  return name;
}

std::string BuildUnchecked(const NamingRule& rule, const NamingSong& song) {
  const std::string ext = Extension(song.filename);
  switch (rule.type) {
    case kNamingTitle:
      return song.title.empty() ? std::string() : std::string(song.title) + ext;
    case kNamingArtistTitle:
      return Join(song.artist, song.title, ext);
    case kNamingTitleArtist:
      return Join(song.title, song.artist, ext);
    case kNamingAlbumTitle:
      return Join(song.album, song.title, ext);
    case kNamingOriginal:
      // The current name is returned whole, extension included, and still passes through the '/'
      // check.
      return std::string(song.filename);
    case kNamingCustom:
      return BuildCustom(rule.custom, song, ext);
    default:
      return {};
  }
}

}  // namespace

NamingSong SongForNaming(const MusicInfo& song) {
  return {FieldView(song.RecogTitle), FieldView(song.RecogArtist), FieldView(song.RecogAlbum),
          FieldView(song.filename)};
}

std::string BuildFileName(const NamingRule& rule, const NamingSong& song) {
  std::string name = BuildUnchecked(rule, song);
  // A recognised "AC/DC" would otherwise move the file into a folder.
  if (name.find('/') != std::string::npos) return {};
  return name;
}

std::string BuildFileName(const NamingRule& rule, const MusicInfo& song) {
  return BuildFileName(rule, SongForNaming(song));
}

std::string_view NamingTypeName(int type) {
  if (type < 0 || type >= kNamingTypeCount) return {};
  return kTypeNames[type];
}

std::string NamingLabel(int type, std::string_view custom_template) {
  // The custom type shows its template as it is, even an empty one.
  if (type == kNamingCustom) return std::string(custom_template);
  return std::string(NamingTypeName(type));
}

TemplateCheck CheckCustomTemplate(std::string_view custom_template) {
  // The title test comes first, so a template that lacks the title and also holds a forbidden
  // character reports kNoTitle.
  if (!Contains(custom_template, kPlaceholderTitle)) return TemplateCheck::kNoTitle;
  if (custom_template.find_first_of("\\/:*?\"<>|") != std::string_view::npos) {
    return TemplateCheck::kForbiddenCharacter;
  }
  return TemplateCheck::kOk;
}

std::string_view TemplateCheckMessage(TemplateCheck check) {
  switch (check) {
    case TemplateCheck::kNoTitle:
      return "自定义名字中至少需要含有'歌名'!";
    case TemplateCheck::kForbiddenCharacter:
      return "自定义名字中含有文件名不允许的字符'\\/:*?\"<>|'!";
    case TemplateCheck::kOk:
      break;
  }
  return {};
}

std::string NamingExampleLine(int type) {
  const std::string prefix = "示例: ";
  switch (type) {
    case kNamingTitle:
      return prefix + std::string(kExampleTitle);
    case kNamingArtistTitle:
      return prefix + std::string(kExampleArtist) + "_" + std::string(kExampleTitle);
    case kNamingTitleArtist:
      return prefix + std::string(kExampleTitle) + "_" + std::string(kExampleArtist);
    case kNamingAlbumTitle:
      return prefix + std::string(kExampleAlbum) + "_" + std::string(kExampleTitle);
    case kNamingOriginal:
      return prefix + "原文件名";
    case kNamingCustom:
      return "你可以输入包含歌名的任意文件格式。\n例如：歌名::歌手，专辑--歌名等。";
    default:
      return {};
  }
}

int FindNamingType(std::string_view chosen, const NamingSong& song,
                   std::string_view custom_template) {
  if (chosen.empty()) return -1;
  // Types are tried in order, so when two formats build the same name the lower type wins. A type
  // that builds an empty name never matches, since `chosen` is not empty here.
  for (int type = 0; type < kNamingTypeCount; ++type) {
    if (BuildFileName(NamingRule{type, std::string(custom_template)}, song) == chosen) {
      return type;
    }
  }
  return -1;
}

std::string ApplyFormatQuestion(std::string_view label) {
  // Joined rather than formatted: a custom template may hold a '%'.
  std::string text = "您选择了\"";
  text += label;
  text += "\"的命名格式, 是否将该格式应用到所有歌曲文件?";
  return text;
}

std::size_t ApplyNamingToAll(const NamingRule& rule, MusicInfo* songs, std::size_t count) {
  std::size_t changed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = BuildFileName(rule, songs[i]);
    // CopyWholeToField reports false for a name too long for the field, so such a song is neither
    // changed nor counted.
    if (!name.empty() && CopyWholeToField(songs[i].filenewname, name)) ++changed;
  }
  return changed;
}

}  // namespace zv
