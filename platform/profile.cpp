#include "platform/profile.h"

#include <climits>

#include "platform/atomic_file.h"
#include "platform/text.h"

namespace zv {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kSpace = " \t";

std::string_view Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

// One line of the file: its bytes as they stand (kept when the file is
// rewritten) and what they mean.
struct Line {
  enum Kind { kOther, kSection, kKey };
  std::string raw;  // without the line end
  std::string eol;  // "\n", "\r\n", or "" for a last line without one
  Kind kind = kOther;
  std::string name;   // section or key name as spelt in the file
  std::string value;  // trimmed value of a key line
};

void Classify(Line* line, bool first) {
  std::string_view text = line->raw;
  if (first && text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  text = Trim(text);
  if (text.empty() || text[0] == ';') return;
  if (text[0] == '[') {
    std::size_t close = text.find(']');
    line->kind = Line::kSection;
    line->name = Trim(text.substr(1, close == std::string_view::npos ? close : close - 1));
    return;
  }
  std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return;
  line->kind = Line::kKey;
  line->name = Trim(text.substr(0, eq));
  line->value = Trim(text.substr(eq + 1));
}

// A parsed profile file that writes back every line it was not asked to
// change exactly as it was read.
class ProfileText {
 public:
  explicit ProfileText(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t nl = text.find('\n', pos);
      Line line;
      if (nl == std::string_view::npos) {
        line.raw = text.substr(pos);
        pos = text.size();
        // A last line cut between CR and LF ends there; a rewrite completes
        // its line end, so that the CR never joins a line added after it.
        if (!line.raw.empty() && line.raw.back() == '\r') {
          line.raw.pop_back();
          line.eol = "\r\n";
        }
      } else {
        line.raw = text.substr(pos, nl - pos);
        line.eol = "\n";
        pos = nl + 1;
        if (!line.raw.empty() && line.raw.back() == '\r') {
          line.raw.pop_back();
          line.eol = "\r\n";
        }
      }
      lines_.push_back(std::move(line));
    }
    for (auto& l : lines_)
      if (!l.eol.empty()) {
        eol_ = l.eol;
        break;
      }
    Reclassify();
  }

  std::string Text() const {
    std::string out;
    for (const auto& l : lines_) out += l.raw + l.eol;
    return out;
  }

  // Index of the header of the first section named `section`, or npos.
  // Names compare trimmed on both sides, as they are written.
  std::size_t FindSection(std::string_view section) const {
    section = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i)
      if (lines_[i].kind == Line::kSection && EqualsIgnoreCase(lines_[i].name, section)) return i;
    return npos;
  }

  // One past the last line of the section whose header is at `header`.
  std::size_t SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Line::kSection) ++i;
    return i;
  }

  std::size_t FindKey(std::size_t header, std::string_view key) const {
    key = Trim(key);
    for (std::size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
      if (lines_[i].kind == Line::kKey && EqualsIgnoreCase(lines_[i].name, key)) return i;
    return npos;
  }

  const Line& at(std::size_t i) const { return lines_[i]; }

  // Where a new line of the section at `header` goes: after its last line
  // that is not blank, so blank lines that separate sections stay between them.
  std::size_t AppendPoint(std::size_t header) const {
    std::size_t i = SectionEnd(header);
    while (i > header + 1 && Trim(lines_[i - 1].raw).empty()) --i;
    return i;
  }

  void Replace(std::size_t i, std::string raw) {
    lines_[i].raw = std::move(raw);
    Reclassify();
  }

  void Insert(std::size_t at, std::vector<std::string> raws) {
    if (at > 0 && lines_[at - 1].eol.empty()) lines_[at - 1].eol = eol_;
    std::vector<Line> added;
    for (auto& r : raws) {
      Line l;
      l.raw = std::move(r);
      l.eol = eol_;
      added.push_back(std::move(l));
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    Reclassify();
  }

  void Erase(std::size_t from, std::size_t to) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from),
                 lines_.begin() + static_cast<std::ptrdiff_t>(to));
    Reclassify();
  }

  std::size_t size() const { return lines_.size(); }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  void Reclassify() {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      Line& l = lines_[i];
      l.kind = Line::kOther;
      l.name.clear();
      l.value.clear();
      Classify(&l, i == 0);
    }
  }

  std::vector<Line> lines_;
  std::string eol_ = "\n";
};

// Windows hands out a value enclosed in matching quotes without them.
std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
    return v.substr(1, v.size() - 2);
  return v;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Names that would not read back as the same section or key are refused
// rather than written into a file they would garble.
bool ValidSection(std::string_view s) {
  return !Trim(s).empty() && !HasLineBreak(s) && s.find(']') == std::string_view::npos;
}

bool ValidKey(std::string_view k) {
  std::string_view t = Trim(k);
  return !t.empty() && !HasLineBreak(k) && k.find('=') == std::string_view::npos && t[0] != '[' &&
         t[0] != ';';
}

std::string Header(std::string_view section) { return "[" + std::string(Trim(section)) + "]"; }

bool Load(std::string_view file, std::string* text) { return ReadWholeFile(file, text); }

// Runs `change` on the file under its lock. `change` returns false when it
// leaves the text as it is, in which case nothing is written (and a missing
// file stays missing); that is success.
template <typename Change>
bool Update(std::string_view file, Change change) {
  bool unchanged = false;
  bool ok = UpdateFile(file, [&](std::string* content, bool) {
    ProfileText text(*content);
    unchanged = !change(text);
    if (unchanged) return false;
    *content = text.Text();
    return true;
  });
  return ok || unchanged;
}

}  // namespace

std::optional<std::string> FindProfileString(std::string_view file, std::string_view section,
                                             std::string_view key) {
  std::string content;
  if (!Load(file, &content)) return std::nullopt;
  ProfileText text(content);
  std::size_t header = text.FindSection(section);
  if (header == ProfileText::npos) return std::nullopt;
  std::size_t line = text.FindKey(header, key);
  if (line == ProfileText::npos) return std::nullopt;
  return std::string(Unquote(text.at(line).value));
}

std::string GetProfileString(std::string_view file, std::string_view section,
                             std::string_view key, std::string_view def, std::size_t buf_size) {
  if (buf_size == 0) return {};
  std::optional<std::string> found = FindProfileString(file, section, key);
  std::string value = found ? std::move(*found) : std::string(def);
  value.resize(Utf8PrefixLength(value, buf_size - 1));
  return value;
}

int GetProfileInt(std::string_view file, std::string_view section, std::string_view key, int def) {
  std::optional<std::string> found = FindProfileString(file, section, key);
  if (!found || found->empty()) return def;
  std::string_view s = *found;
  bool negative = false;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > static_cast<long long>(INT_MAX) + 1) break;  // clamped below
  }
  if (negative) n = -n;
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

bool WriteProfileString(std::string_view file, std::string_view section, std::string_view key,
                        std::optional<std::string_view> value) {
  if (!ValidSection(section) || !ValidKey(key) || (value && HasLineBreak(*value))) return false;
  return Update(file, [&](ProfileText& text) {
    std::size_t header = text.FindSection(section);
    std::size_t line = header == ProfileText::npos ? ProfileText::npos : text.FindKey(header, key);
    if (!value) {
      if (line == ProfileText::npos) return false;
      text.Erase(line, line + 1);
      return true;
    }
    if (line != ProfileText::npos) {
      text.Replace(line, text.at(line).name + "=" + std::string(*value));
    } else if (header != ProfileText::npos) {
      text.Insert(text.AppendPoint(header), {std::string(Trim(key)) + "=" + std::string(*value)});
    } else {
      text.Insert(text.size(), {Header(section), std::string(Trim(key)) + "=" + std::string(*value)});
    }
    return true;
  });
}

std::vector<std::string> GetProfileSection(std::string_view file, std::string_view section) {
  std::vector<std::string> out;
  std::string content;
  if (!Load(file, &content)) return out;
  ProfileText text(content);
  std::size_t header = text.FindSection(section);
  if (header == ProfileText::npos) return out;
  for (std::size_t i = header + 1, end = text.SectionEnd(header); i < end; ++i) {
    const Line& l = text.at(i);
    if (l.kind == Line::kKey) {
      out.push_back(l.name + "=" + l.value);
    } else {
      std::string_view t = Trim(l.raw);
      if (!t.empty() && t[0] != ';') out.emplace_back(t);
    }
  }
  return out;
}

bool WriteProfileSection(std::string_view file, std::string_view section,
                         const std::vector<std::string>& lines) {
  if (!ValidSection(section)) return false;
  for (const auto& l : lines)
    if (HasLineBreak(l)) return false;
  return Update(file, [&](ProfileText& text) {
    std::size_t header = text.FindSection(section);
    if (header == ProfileText::npos) {
      std::vector<std::string> all{Header(section)};
      all.insert(all.end(), lines.begin(), lines.end());
      text.Insert(text.size(), std::move(all));
      return true;
    }
    text.Erase(header + 1, text.AppendPoint(header));
    text.Insert(header + 1, lines);
    return true;
  });
}

}  // namespace zv
