/*
 * Decodes a UI submission in two PadBase64 layers. The outer layer holds a prefixed,
 * zero-terminated line; the fixed leading fields are taken in order from the front, and the
 * free-text fields are located by searching markers from the end. The clip, the inner layer, is
 * then decoded and cut to the declared length. EncodeSubmission builds the same two layers in
 * reverse, so its output parses back to the same fields.
 */
#include "tools/zv-server/submission.h"

#include <charconv>

#include "tools/zv-server/pad_base64.h"

namespace zv {
namespace {

constexpr std::string_view kPrefix = "2%09";
constexpr std::size_t kMaxField = 96;  // the UI refuses texts of 96 bytes or more
constexpr std::size_t kMaxClipBytes = 16 << 20;

bool Fail(std::string* error, std::string why) {
  *error = std::move(why);
  return false;
}

// Takes "<key><value>|" from the front of `rest`.
bool TakeField(std::string_view* rest, std::string_view key, std::string* value) {
  if (rest->substr(0, key.size()) != key) return false;
  std::size_t bar = rest->find('|', key.size());
  if (bar == std::string_view::npos) return false;
  *value = std::string(rest->substr(key.size(), bar - key.size()));
  rest->remove_prefix(bar + 1);
  return true;
}

}  // namespace

bool ParseSubmission(std::string_view body, Submission* out, std::string* error) {
  auto raw = PadBase64Decode(body);
  if (!raw) return Fail(error, "the body is not PadBase64");
  // The encoded text ends with a zero byte, followed by up to two padding bytes.
  std::size_t nul = raw->rfind('\0');
  // The zero must be followed by at most two bytes. For example, a text of 10 bytes plus its zero
  // is padded to 12, leaving the zero at 10 and a difference of 2.
  if (nul == std::string::npos || raw->size() - nul > 3) return Fail(error, "the line has no terminating zero");
  std::string_view line(raw->data(), nul);
  if (line.substr(0, kPrefix.size()) != kPrefix) return Fail(error, "the line does not start with 2%09");
  line.remove_prefix(kPrefix.size());
  std::string act;
  if (!TakeField(&line, "SRC:", &out->version) || !TakeField(&line, "ACT:", &act) ||
      !TakeField(&line, "U:", &out->user))
    return Fail(error, "the line lacks SRC, ACT or U");
  if (act != "COMMIT") return Fail(error, "the action is not COMMIT");
  // Title and the following texts may hold '|'; the markers are searched from
  // the end, where the clip cannot hold one.
  std::size_t len_at = line.rfind("|LEN:");
  // Each marker is searched only before the one after it. So "T:a|b|AR:x|AB:|BY:|LEN:3|..." gives
  // the title "a|b".
  std::size_t by_at = len_at == std::string_view::npos ? len_at : line.rfind("|BY:", len_at);
  std::size_t ab_at = by_at == std::string_view::npos ? by_at : line.rfind("|AB:", by_at);
  std::size_t ar_at = ab_at == std::string_view::npos ? ab_at : line.rfind("|AR:", ab_at);
  if (line.substr(0, 2) != "T:" || ar_at == std::string_view::npos) return Fail(error, "the line lacks T, AR, AB, BY or LEN");
  out->title = std::string(line.substr(2, ar_at - 2));
  out->artist = std::string(line.substr(ar_at + 4, ab_at - ar_at - 4));
  out->album = std::string(line.substr(ab_at + 4, by_at - ab_at - 4));
  out->by = std::string(line.substr(by_at + 4, len_at - by_at - 4));
  std::string_view tail = line.substr(len_at + 5);
  std::size_t bar = tail.find('|');
  if (bar == std::string_view::npos) return Fail(error, "the line has no clip");
  std::size_t len = 0;
  auto [end, ec] = std::from_chars(tail.data(), tail.data() + bar, len);
  // The digits must fill the whole field up to '|', and the length must lie between 1 and 16 MiB.
  if (ec != std::errc() || end != tail.data() + bar || len == 0 || len > kMaxClipBytes)
    return Fail(error, "LEN is not a clip length");
  if (out->title.empty() || out->artist.empty()) return Fail(error, "title and artist must not be empty");
  for (const std::string* f : {&out->title, &out->artist, &out->album, &out->by})
    if (f->size() >= kMaxField) return Fail(error, "a text is 96 bytes or longer");
  auto clip = PadBase64Decode(tail.substr(bar + 1));
  // Decoding adds zero to two padding bytes, so the decoded size must be LEN, LEN+1 or LEN+2. The
  // resize then drops that padding.
  if (!clip || clip->size() < len || clip->size() - len > 2) return Fail(error, "the clip does not match LEN");
  clip->resize(len);
  out->clip = std::move(*clip);
  return true;
}

std::string EncodeSubmission(const Submission& s) {
  // The clip is encoded on its own first, and the whole line with its zero byte is encoded again;
  // the clip's alphabet has no '|', which the marker search relies on.
  std::string line = "SRC:" + s.version + "|ACT:COMMIT|U:" + s.user + "|T:" + s.title + "|AR:" + s.artist +
                     "|AB:" + s.album + "|BY:" + s.by + "|LEN:" + std::to_string(s.clip.size()) + "|" +
                     PadBase64Encode(s.clip);
  std::string text = std::string(kPrefix) + line;
  text.push_back('\0');
  return PadBase64Encode(text);
}

}  // namespace zv
