/*
 * Implements the zvtag commands. RunZvtag picks read or write by the first argument and the
 * argument count. Read prints the inspected kind and fields as escaped key=value lines. Write
 * merges the option values into the current title, artist, album and comment and saves them back
 * into the same file.
 */
#include "tools/zvtag/zvtag_cli.h"

#include <cstdio>
#include <string_view>

#include "tags/tag_file.h"
#include "tags/tag_reader.h"
#include "tags/tag_writer.h"

namespace zv {
namespace {

constexpr char kUsage[] =
    "usage: zvtag read FILE\n"
    "       zvtag write FILE [--title T] [--artist A] [--album B] [--comment C]\n";

// One value per line: a backslash, a line feed and a carriage return are
// written as \\, \n and \r.
std::string Escaped(std::string_view value) {
  // The backslash is doubled as well, so "\n" in the output always stands for a line feed and
  // never for a literal backslash followed by n.
  std::string out;
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Maps the load error numbers of TagReader's Inspect to text; any other number gets a general
// message.
std::string_view LoadErrorText(int rc) {
  switch (rc) {
    case kErrorFileNotFound: return "no such file";
    case kErrorAccessDenied: return "cannot be opened";
    case kErrorInvalidData: return "damaged, or not a song file of its kind";
    case kErrorNotSupported: return "not a kind of song file zvtag knows";
    default: return "cannot be read";
  }
}

int Read(const std::string& path, std::ostream& out, std::ostream& err) {
  TagInfo info;
  // A load error number is returned unchanged and becomes the exit code.
  const int rc = TagReader().Inspect(path, &info);
  if (rc != kTagOk) {
    err << "zvtag: " << path << ": " << LoadErrorText(rc) << " (" << rc << ")\n";
    return rc;
  }
  char kinds[16];
  // Printed in hex, as in "tagkinds=0x3".
  std::snprintf(kinds, sizeof kinds, "0x%x", info.tag_kinds);
  const TagFields& f = info.fields;
  out << "kind=" << info.kind << "\n"
      << "tagkinds=" << kinds << "\n"
      << "title=" << Escaped(f.title) << "\n"
      << "artist=" << Escaped(f.artist) << "\n"
      << "album=" << Escaped(f.album) << "\n"
      << "comment=" << Escaped(f.comment) << "\n"
      << "date=" << Escaped(f.date) << "\n"
      << "track=" << Escaped(f.track) << "\n"
      << "genre=" << Escaped(f.genre) << "\n";
  return 0;
}

int Write(const std::string& path, const std::vector<std::string>& options, std::ostream& err) {
  TagFields now = TagReader().Read(path);
  // Starts from default fields and copies over only the four that options can set, so date, track
  // and genre are written with their defaults.
  TagFields fields;
  fields.title = now.title;
  fields.artist = now.artist;
  fields.album = now.album;
  fields.comment = now.comment;
  // Options are read in name-value pairs. A repeated option keeps its last value, and `--comment
  // ""` empties the comment.
  for (std::size_t i = 0; i < options.size(); i += 2) {
    const std::string& name = options[i];
    if (i + 1 >= options.size()) {
      err << "zvtag: " << name << " needs a value\n" << kUsage;
      return kZvtagUsage;
    }
    std::string* field = name == "--title"     ? &fields.title
                         : name == "--artist"  ? &fields.artist
                         : name == "--album"   ? &fields.album
                         : name == "--comment" ? &fields.comment
                                               : nullptr;
    if (field == nullptr) {
      err << "zvtag: unknown option " << name << "\n" << kUsage;
      return kZvtagUsage;
    }
    *field = options[i + 1];
  }
  // Reads from and writes to the same path.
  const int rc = TagWriter().Write(path, path, fields);
  if (rc != kTagOk) err << "zvtag: " << path << ": " << WriteResultMessage(rc) << " (" << rc << ")\n";
  // Keeps the low byte so that a negative result becomes a valid exit code: -5 gives 251.
  return rc & 0xFF;
}

}  // namespace

int RunZvtag(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 2 && args[0] == "read") return Read(args[1], out, err);
  if (args.size() >= 2 && args[0] == "write") {
    return Write(args[1], std::vector<std::string>(args.begin() + 2, args.end()), err);
  }
  err << kUsage;
  return kZvtagUsage;
}

}  // namespace zv
