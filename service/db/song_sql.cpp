/*
 * Builds the text of every SQL statement the song history service runs on SONG_PLUGIN_TABLE, plus
 * helpers that turn fingerprints to and from text. Column names go through C, a consteval lookup
 * in DbNames::kSongColumns, so a misspelt name fails the build. Values are spliced in by Format, a
 * printf into std::string, and quoted texts are escaped by Q. UpdateSongInfo returns its
 * fingerprint and signature fragments alongside the statement.
 */
#include "service/db/song_sql.h"

#include <cstdarg>
#include <cstdio>

#include "common/db_names.h"
#include "platform/text.h"

namespace zv {
namespace {

// A song column of the shared name table; a name that is not in it does
// not compile.
consteval const char* C(std::string_view name) {
  // Runs only at compile time; reaching the throw makes the call not a constant expression, which
  // is what stops the build.
  for (std::string_view c : DbNames::kSongColumns)
    if (c == name) return c.data();
  throw "not a song column";
}

// The table every statement works on.
constexpr const char* T = DbNames::SONG_PLUGIN_TABLE.data();

// The format attribute lets the compiler check each argument against its conversion, as for
// printf.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  // The second list is copied before the measuring call, because that call consumes `ap`.
  va_copy(again, ap);
  // With a null buffer this only measures the output length.
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  // Writing size()+1 bytes leaves room for the terminator in the byte std::string keeps past its
  // size. A negative n (an encoding error) gives an empty string.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, again);
  va_end(again);
  return out;
}

// A quoted-text argument: the field or argument with its quotes doubled.
std::string Q(std::string_view text) { return EscapeSql(text); }

template <std::size_t N>
std::string Q(const char (&field)[N]) {
  return EscapeSql(FieldView(field));
}

// Signature words are stored as signed 32-bit numbers.
int Signed(UI4 v) { return static_cast<int>(v); }

}  // namespace

std::string EscapeSql(std::string_view text) {
  std::string out;
  // The 8 spare bytes hold up to eight doubled quotes without growing the buffer.
  out.reserve(text.size() + 8);
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string FpText(const UI4 (&fp)[256]) {
  std::string out;
  // Each word needs at most 8 hex digits and a comma, so 256*9 bytes covers the longest text.
  out.reserve(256 * 9);
  char word[16];
  for (UI4 w : fp) {
    // %x writes no leading zeros, so 0 becomes "0," and 0xABCDEF01 becomes "abcdef01,".
    int n = std::snprintf(word, sizeof word, "%x,", w);
    out.append(word, static_cast<std::size_t>(n));
  }
  return out;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one piece as "%x" does: leading blanks, an optional sign and "0x",
// then hex digits. Returns false when there is no digit.
bool ParseHexWord(std::string_view s, UI4* out) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  bool negative = false;
  // A minus sign negates modulo 2^32, so "-1" reads as 0xffffffff.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // The 0x prefix is skipped only when a hex digit follows it; "0x" alone reads as 0 from its
  // leading zero.
  if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && HexDigit(s[i + 2]) >= 0)
    i += 2;
  UI4 v = 0;
  std::size_t digits = 0;
  // Digits past the eighth keep shifting, and the value wraps in 32 bits.
  for (; i < s.size() && HexDigit(s[i]) >= 0; ++i, ++digits) v = v * 16 + static_cast<UI4>(HexDigit(s[i]));
  if (digits == 0) return false;
  *out = negative ? 0u - v : v;
  return true;
}

}  // namespace

void ParseFpText(std::string_view text, UI4 (&fp)[256]) {
  std::size_t word = 0;
  while (word < 256 && !text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view piece = text.substr(0, comma);
    // A piece with no digit leaves fp[word] untouched but still uses that slot, so "a,,c," fills
    // words 0 and 2 and leaves word 1 as it was.
    ParseHexWord(piece, &fp[word]);
    ++word;
    // The last piece without a trailing comma ends the loop here; text that ends in a comma ends
    // it when the text runs out.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

std::string_view FileNamePart(std::string_view path) {
  std::size_t sep = path.find_last_of("\\/");
  // A bare file name with no separator yields an empty view, not the name itself.
  if (sep == std::string_view::npos) return {};
  return path.substr(sep + 1);
}

namespace song_sql {

std::string SelectSongs() {
  return Format("Select %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s from %s ", C("ID"), C("SONG_LOCATION"),
                C("SONG_RECOG_TITLE"), C("SONG_RECOG_ARTIST"), C("SONG_RECOG_ALBUM"), C("SONG_COMMENT"),
                C("SONG_TITLE"), C("SONG_ARTIST"), C("SONG_ALBUM"), C("SONG_STATUS"), C("SONG_CURRENT"), T);
}

std::string SelectSongByPath(std::string_view path) {
  return SelectSongs() + Format(" where %s = '%s'", C("SONG_LOCATION"), Q(path).c_str());
}

std::string SelectSongById(I4 id) { return SelectSongs() + Format(" where %s = %d", C("ID"), id); }

std::string SelectLocation(std::string_view path) {
  return Format("Select %s from %s where %s = '%s'", C("SONG_LOCATION"), T, C("SONG_LOCATION"), Q(path).c_str());
}

std::string SelectId(std::string_view path) {
  return Format("Select %s from %s where %s = '%s'", C("ID"), T, C("SONG_LOCATION"), Q(path).c_str());
}

std::string InsertSong(std::string_view path, int status) {
  const char* e = "";
  // Thirty-three columns take thirty-three values in order: texts are empty, SONG_IS_DISK is 1,
  // SONG_STATUS is `status`, SONG_CURRENT is 1, and the other numbers are 0.
  return Format(
      "Insert into %s (%s, %s, %s, %s, %s,%s, %s, %s, %s, %s,%s, %s, %s, %s, %s,%s, %s, %s, %s, %s,%s, %s, "
      "%s, %s, %s,%s, %s, %s, %s, %s,%s, %s, %s)values ( %d,  '%s', '%s', '%s', '%s','%s', '%s', '%s',  "
      "%u,   %u ,'%s',  %u,  '%s', '%s', '%s','%s', '%s', '%s', '%s',  %d , %d,  '%s',  %d,   %d,   %d , "
      "%d,   %d,  '%s', '%s', '%s','%s',  %d,   %d)",
      T, C("SONG_TYPE"), C("SONG_LOCATION"), C("SONG_TITLE"), C("SONG_ARTIST"), C("SONG_ALBUM"), C("SONG_YEAR"),
      C("SONG_GENRE"), C("SONG_TRACK"), C("SONG_LENGTH"), C("SONG_SIZE"), C("SONG_COMMENT"), C("SONG_RECOG_ID"),
      C("SONG_RECOG_TITLE"), C("SONG_RECOG_ARTIST"), C("SONG_RECOG_ALBUM"), C("SONG_RECOG_GENRE"),
      C("SONG_RECOG_LANG"), C("SONG_RECOG_CORP"), C("SONG_RECOG_PROTIME"), C("SONG_RECOG_SIG1"),
      C("SONG_RECOG_SIG2"), C("SONG_RECOG_FP"), C("SONG_IS_COLL"), C("SONG_IS_SCAN"), C("SONG_QUALITY"),
      C("SONG_IS_DISK"), C("SONG_RECOG_ARTIST_ID"), C("SONG_DISP_TITLE"), C("SONG_DISP_ARTIST"),
      C("SONG_DISP_ALBUM"), C("SONG_QUERY_INFO"), C("SONG_STATUS"), C("SONG_CURRENT"),
      // values
      0, Q(path).c_str(), e, e, e, e, e, e, 0u, 0u, e, 0u, e, e, e, e, e, e, e, 0, 0, e, 0, 0, 0, 1, 0, e, e, e,
      e, status, 1);
}

std::string SetVisitedSign(std::string_view path, int visited) {
  return Format("Update %s SET %s = %d where %s = '%s'", T, C("SONG_CURRENT"), visited, C("SONG_LOCATION"),
                Q(path).c_str());
}

std::string SetSongStatus(std::string_view path, int status) {
  return Format("Update %s SET %s = %d where %s = '%s'", T, C("SONG_STATUS"), status, C("SONG_LOCATION"),
                Q(path).c_str());
}

std::string DeleteSong(std::string_view path) {
  return Format("Delete From %s  where %s = '%s'", T, C("SONG_LOCATION"), Q(path).c_str());
}

std::string RemoveAll() { return Format("Delete From %s ", T); }

std::string IsSongExisted(UI4 sig1, UI4 sig2) {
  // Signed writes 0x80000000 as -2147483648, the same form UpdateSongInfo stores, so the
  // comparison matches.
  return Format("Select  SONG_RECOG_SIG1 , SONG_RECOG_SIG2 from %s where %s = %d AND %s = %d", T,
                C("SONG_RECOG_SIG1"), Signed(sig1), C("SONG_RECOG_SIG2"), Signed(sig2));
}

std::string GetSongFP(std::string_view path) {
  return Format("Select SONG_RECOG_FP , SONG_RECOG_SIG1 , SONG_RECOG_SIG2 from %s where %s = '%s'", T,
                C("SONG_LOCATION"), Q(path).c_str());
}

std::string OldSongList(int count) {
  if (count < 1) return SelectSongs();
  // AUTOINCREMENT ids only grow, so ordering by ID descending puts the newest rows first.
  return Format("Select %s, %s, %s, %s, %s, %s, %s, %s, %s, %s from %s order by %s DESC LIMIT %d",
                C("SONG_LOCATION"), C("SONG_RECOG_TITLE"), C("SONG_RECOG_ARTIST"), C("SONG_RECOG_ALBUM"),
                C("SONG_COMMENT"), C("SONG_TITLE"), C("SONG_ARTIST"), C("SONG_ALBUM"), C("SONG_STATUS"),
                C("SONG_CURRENT"), T, C("ID"), count);
}

namespace {
// The waiting state is status 0, shared by CountWaiting and SelectWaiting.
std::string WaitingWhere() { return Format(" where %s = %d", C("SONG_STATUS"), 0); }
}  // namespace

std::string CountSongs() { return Format("Select count(*) from %s ", T); }

std::string CountWaiting() { return Format("Select count(*) from %s ", T) + WaitingWhere(); }

std::string SelectWaiting() {
  return Format("Select %s, %s, %s from %s ", C("ID"), C("SONG_LOCATION"), C("SONG_STATUS"), T) + WaitingWhere();
}

// Moves every row in old_status to new_status in one statement, whatever its path.
std::string UpdateSongStatus(I4 old_status, I4 new_status) {
  return Format("Update %s SET %s = %d where %s = %d", T, C("SONG_STATUS"), new_status, C("SONG_STATUS"),
                old_status);
}

std::string ClearWaitingSongs() {
  return Format("Delete From %s where %s = %d or %s = %d", T, C("SONG_STATUS"), 0, C("SONG_STATUS"), 10);
}

SongUpdate UpdateSongInfo(std::string_view path, const MusicInfo& info, const MusicFP& fp) {
  // An empty new path would leave the row without its key.
  std::string_view new_path = FieldView(info.filepath);
  // `path` stays in the where clause, so the row is found by its old path and renamed only when
  // new_path differs.
  if (new_path.empty()) new_path = path;

  SongUpdate u;
  // The SET list ends with SONG_LOCATION, so the optional fingerprint and signature parts can be
  // appended, each starting with a comma.
  u.sql = Format(
      "Update %s SET %s = '%s', %s = '%s', %s = '%s', %s = '%s',%s = '%s', %s = '%s', %s = '%s',%s = '%s', "
      "%s = '%s', %s = '%s', %s = '%s', %s = '%s', %s = %d, %s = %d,%s = %d, %s = %d, %s = '%s' ",
      T, C("SONG_TITLE"), Q(info.FileTitle).c_str(), C("SONG_ARTIST"), Q(info.FileArtist).c_str(),
      C("SONG_ALBUM"), Q(info.FileAlbum).c_str(), C("SONG_COMMENT"), Q(info.comment).c_str(),
      C("SONG_RECOG_TITLE"), Q(info.RecogTitle).c_str(), C("SONG_RECOG_ARTIST"), Q(info.RecogArtist).c_str(),
      C("SONG_RECOG_ALBUM"), Q(info.RecogAlbum).c_str(), C("SONG_QUERY_INFO"), Q(info.infoProvider).c_str(),
      C("SONG_DISP_ARTIST"), Q(info.artisttype).c_str(), C("SONG_RECOG_LANG"), Q(info.lang).c_str(),
      C("SONG_RECOG_CORP"), Q(info.corp).c_str(), C("SONG_RECOG_PROTIME"), Q(info.year).c_str(),
      C("SONG_RECOG_ID"), info.songid, C("SONG_RECOG_ARTIST_ID"), info.artistid, C("SONG_STATUS"), info.status,
      C("SONG_CURRENT"), info.bVisited, C("SONG_LOCATION"), Q(new_path).c_str());
  // Only the first word is tested: a fingerprint whose first word is zero is left out, even if
  // later words are set.
  if (fp.fp[0] != 0) {
    u.fp_text = EscapeSql(FpText(fp.fp));
    u.sql += Format(", %s = '%s' ", C("SONG_RECOG_FP"), u.fp_text.c_str());
  }
  if (fp.sig1 != 0) {
    // Both signature words are written once sig1 is non-zero, including a zero sig2.
    u.sig_text = Format(", %s = %d, %s = %d ", C("SONG_RECOG_SIG1"), Signed(fp.sig1), C("SONG_RECOG_SIG2"),
                        Signed(fp.sig2));
    u.sql += u.sig_text;
  }
  u.sql += Format(" where %s = '%s'", C("SONG_LOCATION"), Q(path).c_str());
  return u;
}

}  // namespace song_sql
}  // namespace zv
