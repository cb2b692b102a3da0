/*
 * Converts lookup requests and answers to and from JSON with nlohmann::json. Parsing never throws:
 * a malformed body becomes a discarded value, and Str and Int give an empty string or 0 for a key
 * that is missing or of the wrong type. HttpLookup uses EncodeLookupRequest and
 * DecodeLookupAnswer; the other two are their matching halves.
 */
#include "engine/lookup_protocol.h"

#include <nlohmann/json.hpp>

namespace zv {
namespace {

using nlohmann::json;

// Parses without exceptions; a discarded value means malformed input.
json Parse(std::string_view body) { return json::parse(body.begin(), body.end(), nullptr, false); }

std::string Str(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int32_t Int(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_number_integer() ? it->get<std::int32_t>() : 0;
}

}  // namespace

std::string EncodeLookupRequest(const LookupRequest& request) {
  json j;
  j["fp"] = request.items;
  j["length"] = request.length_s;
  j["user"] = request.user;
  // The replace handler swaps invalid UTF-8 in the user id for U+FFFD instead of letting dump
  // throw.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool DecodeLookupRequest(std::string_view body, LookupRequest* request, std::string* error) {
  json j = Parse(body);
  if (j.is_discarded() || !j.is_object()) {
    *error = "the body is not a JSON object";
    return false;
  }
  auto fp = j.find("fp");
  // An empty or over-long list fails before request->items is touched.
  if (fp == j.end() || !fp->is_array() || fp->empty() || fp->size() > kMaxRequestItems) {
    *error = "\"fp\" must be an array of 1 to 4096 words";
    return false;
  }
  request->items.clear();
  for (const json& w : *fp) {
    // Only non-negative integers pass; floats, strings and negatives are refused, and values above
    // 0xffffffff fail the next check.
    if (!w.is_number_unsigned() && !(w.is_number_integer() && w.get<std::int64_t>() >= 0)) {
      *error = "\"fp\" holds a value that is not a word";
      return false;
    }
    std::uint64_t v = w.get<std::uint64_t>();
    if (v > 0xffffffffu) {
      *error = "\"fp\" holds a value that is not a word";
      return false;
    }
    request->items.push_back(static_cast<std::uint32_t>(v));
  }
  auto len = j.find("length");
  // A missing, negative or non-integer length becomes 0 rather than an error.
  request->length_s = len != j.end() && len->is_number_unsigned() ? len->get<unsigned>() : 0;
  request->user = Str(j, "user");
  if (request->user.size() > kMaxUserBytes) {
    *error = "\"user\" is longer than 63 bytes";
    return false;
  }
  return true;
}

std::string EncodeLookupAnswer(const LookupAnswer& answer) {
  json j;
  // Each outcome writes the result string that DecodeLookupAnswer maps back; only a match carries
  // ber and song.
  switch (answer.outcome) {
    case LookupOutcome::kMatch: {
      const SongInfo& s = answer.song;
      j["result"] = "match";
      j["ber"] = answer.ber;
      j["song"] = {{"songid", s.songid},         {"artistid", s.artistid}, {"title", s.title},
                   {"artist", s.artist},         {"album", s.album},       {"artisttype", s.artisttype},
                   {"lang", s.lang},             {"corp", s.corp},         {"year", s.year},
                   {"provider", s.provider}};
      break;
    }
    case LookupOutcome::kNoMatch:
      j["result"] = "none";
      break;
    case LookupOutcome::kLimit:
      j["result"] = "limit";
      j["limit"] = answer.limit;
      break;
    case LookupOutcome::kFailed:
      j["result"] = "error";
      j["error"] = answer.error;
      break;
  }
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

LookupAnswer DecodeLookupAnswer(std::string_view body) {
  LookupAnswer a;
  json j = Parse(body);
  if (j.is_discarded() || !j.is_object()) {
    a.error = "the server's answer is not JSON";
    return a;
  }
  std::string result = Str(j, "result");
  if (result == "none") {
    a.outcome = LookupOutcome::kNoMatch;
  } else if (result == "limit") {
    a.outcome = LookupOutcome::kLimit;
    a.limit = Int(j, "limit");
  } else if (result == "match") {
    auto s = j.find("song");
    // A match counts only with a song object that has a non-empty title; otherwise only the error
    // is set.
    if (s == j.end() || !s->is_object() || Str(*s, "title").empty()) {
      a.error = "the server's match names no song";
      return a;
    }
    a.outcome = LookupOutcome::kMatch;
    a.song = {Int(*s, "songid"), Int(*s, "artistid"), Str(*s, "title"), Str(*s, "artist"),
              Str(*s, "album"), Str(*s, "artisttype"), Str(*s, "lang"), Str(*s, "corp"),
              Str(*s, "year"), Str(*s, "provider")};
    auto ber = j.find("ber");
    // A missing or non-numeric ber reads as 0.0.
    a.ber = ber != j.end() && ber->is_number() ? ber->get<double>() : 0.0;
  } else {
    // A missing or unknown result is an error too, so a reply without "result" never passes as no
    // match.
    a.error = result == "error" ? "the server failed: " + Str(j, "error") : "the server's answer has no result";
  }
  return a;
}

}  // namespace zv
