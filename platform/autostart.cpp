/*
 * Keeps one autostart entry per name under the XDG config home. SetAutostart quotes each argument
 * for the Exec key, applies the file format's string escapes on top, and writes the whole entry at
 * once through ReplaceFile. GetAutostart reverses the two layers in the opposite order:
 * UnescapeValue on the Exec value, then SplitExec into arguments. It returns nothing when the file
 * cannot be read or is marked hidden. RemoveAutostart deletes the entry file.
 */
#include "platform/autostart.h"

#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/paths.h"

// The Exec line follows the Desktop Entry rules: an argument holding a
// reserved character is enclosed in double quotes, with '"', '`', '$' and
// '\' escaped by a backslash inside; '%' is doubled because it starts a
// field code; then the string escapes of the file format apply on top
// (a backslash is written "\\", a line break "\n").

namespace zv {

namespace {

// Any of these characters in an argument makes QuoteArgument enclose it in double quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// The same path is used by set, get and remove.
std::string EntryPath(const std::string& name) {
  return XdgConfigHome() + "/autostart/" + SafeFileName(name) + ".desktop";
}

std::string QuoteArgument(const std::string& arg) {
  std::string out;
  // An empty argument is written as "" so it still counts as an argument when split.
  bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
  if (quote) out += '"';
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    // For example, the argument a$b% becomes "a\$b%%", and EscapeValue then doubles the backslash.
    if (c == '%') out += '%';
  }
  if (quote) out += '"';
  return out;
}

std::string EscapeValue(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeValue(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A lone trailing backslash is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::vector<std::string> SplitExec(const std::string& exec) {
  std::vector<std::string> argv;
  std::string cur;
  bool in_arg = false, quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size()) {
        // Inside quotes, a backslash takes the next character literally, undoing QuoteArgument's
        // escapes.
        cur += exec[++i];
      } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
        cur += exec[++i];
      } else {
        cur += c;
      }
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (in_arg) argv.push_back(std::move(cur));
      cur.clear();
      in_arg = false;
    } else if (c == '"') {
      // A quote may open in the middle of an argument, so a"b c" yields the single argument ab c.
      quoted = in_arg = true;
    } else {
      // An unquoted %% collapses to one %.
      if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
      cur += c;
      in_arg = true;
    }
  }
  if (in_arg) argv.push_back(std::move(cur));
  return argv;
}

}  // namespace

bool SetAutostart(const std::string& name, const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::string exec;
  for (const auto& a : argv) exec += (exec.empty() ? "" : " ") + QuoteArgument(a);
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(name) +
                      "\nExec=" + EscapeValue(exec) +
                      "\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
  std::string path = EntryPath(name);
  std::error_code ec;
  // Makes the autostart folder first because ReplaceFile does not create directories; an error
  // here shows up as ReplaceFile failing.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return ReplaceFile(path, entry, 0644);
}

bool RemoveAutostart(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(EntryPath(name), ec);
  return !ec;
}

std::vector<std::string> GetAutostart(const std::string& name) {
  std::string text;
  if (!ReadWholeFile(EntryPath(name), &text)) return {};
  bool in_entry = false;
  std::string exec;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string_view line(text.data() + pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only keys in the [Desktop Entry] group count; any other group header switches reading off
    // until that header appears again.
    if (!line.empty() && line[0] == '[') in_entry = line == "[Desktop Entry]";
    if (!in_entry) continue;
    if (line == "Hidden=true") return {};  // the desktop's way of switching an entry off
    // A later Exec line replaces an earlier one.
    if (line.substr(0, 5) == "Exec=") exec = UnescapeValue(line.substr(5));
  }
  // Without an Exec key, exec stays empty and the result is an empty vector.
  return SplitExec(exec);
}

}  // namespace zv
