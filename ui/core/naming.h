// File naming rules: the new file name suggested for a recognised song,
// built from its recognised title, artist and album by the user's rule.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/records.h"

namespace zv {

enum NamingType : int {
  kNamingTitle = 0,        // title + extension
  kNamingArtistTitle = 1,  // artist + "_" + title + extension
  kNamingTitleArtist = 2,  // title + "_" + artist + extension
  kNamingAlbumTitle = 3,   // album + "_" + title + extension
  kNamingOriginal = 4,     // the current file name, unchanged
  kNamingCustom = 5,       // the custom template, placeholders replaced
};
inline constexpr int kNamingTypeCount = 6;

// conf.ini [CONFIG] keys of the rule and their defaults.
inline constexpr char kRenameRuleTypeKey[] = "RenameRuleType";
inline constexpr char kRenameRuleStrKey[] = "RenameRuleStr";
inline constexpr int kDefaultNamingType = kNamingArtistTitle;
inline constexpr char kDefaultNamingTemplate[] = "歌手-歌名";

// Placeholders of a custom template.
inline constexpr char kPlaceholderArtist[] = "歌手";
inline constexpr char kPlaceholderTitle[] = "歌名";
inline constexpr char kPlaceholderAlbum[] = "专辑";

struct NamingRule {
  int type = kDefaultNamingType;
  std::string custom = kDefaultNamingTemplate;  // used only with kNamingCustom
};

// What a name is built from: the recognised values and the current file
// name (with extension, without folder).
struct NamingSong {
  std::string_view title;
  std::string_view artist;
  std::string_view album;
  std::string_view filename;
};

// The recognised values and file name of `song`; views into its fields.
NamingSong SongForNaming(const MusicInfo& song);

// The new file name (without folder) that `rule` makes for `song`, or the
// empty text when the rule makes none: the caller then keeps the current
// name. Values are used as they are; a name that would hold a '/' is no file
// name at all and gives the empty text too.
std::string BuildFileName(const NamingRule& rule, const NamingSong& song);
std::string BuildFileName(const NamingRule& rule, const MusicInfo& song);

// The format's entry in the settings page's drop-down list ("自定义" for the
// custom type); empty for a type out of range.
std::string_view NamingTypeName(int type);

// The format's label as messages show it: the drop-down entry, except that
// the custom type shows `custom_template` itself.
std::string NamingLabel(int type, std::string_view custom_template);

enum class TemplateCheck { kOk, kNoTitle, kForbiddenCharacter };

// Checks a custom template before the settings are saved: it must hold the
// title placeholder and none of the characters file names may not hold.
TemplateCheck CheckCustomTemplate(std::string_view custom_template);

// The warning shown for a refused template (caption kTemplateCheckCaption);
// empty for kOk.
std::string_view TemplateCheckMessage(TemplateCheck check);
inline constexpr char kTemplateCheckCaption[] = "提示！";

// The settings page's example line for the chosen format, built from an
// example song.
std::string NamingExampleLine(int type);

// The first format (0 to 5) that builds exactly `chosen` for `song`, or -1
// when none does. An empty choice matches nothing.
int FindNamingType(std::string_view chosen, const NamingSong& song,
                   std::string_view custom_template);

// The question asked before a format chosen for one song is applied to all
// of them, with `label` (NamingLabel) in it.
std::string ApplyFormatQuestion(std::string_view label);
inline constexpr char kApplyFormatCaption[] = "友情提示";

// Builds the name by `rule` for each of `count` songs and puts it into the
// song's `filenewname` where the rule makes one that fits the field whole;
// other songs keep theirs. Returns the number of songs changed.
std::size_t ApplyNamingToAll(const NamingRule& rule, MusicInfo* songs, std::size_t count);

}  // namespace zv
