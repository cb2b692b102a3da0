/*
 * Checks the profile functions on a hand-written file with CRLF ends, a byte order mark and
 * duplicate keys, then on integer parsing, byte-exact rewrites, refused input, whole sections,
 * symbolic links, and torn reads and lost writes between processes. Each test uses conf.ini in a
 * fresh temporary directory kept by the fixture. Expected files are compared whole, so any change
 * in how lines are kept, placed or ended shows up.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>

#include "platform/test_support.h"

namespace zv {
namespace {

// A file as another program might have left it: byte order mark, CRLF line
// ends, comments, odd spacing, a line that is neither, no final line end.
const std::string kMessy =
    "\xEF\xBB\xBF; written by hand\r\n"
    "[Config]\r\n"
    "  Version = 1.0.0  \r\n"
    "RetryTime=20\r\n"
    "; a comment\r\n"
    "not a key line\r\n"
    "retrytime=99\r\n"
    "\r\n"
    "[ PROXY ]\r\n"
    "ConType=\"2\"\r\n"
    "UserName='x'y\r\n"
    "Password=\r\n"
    "\r\n"
    "[RTM]\r\n"
    "StringExplorer=ZorvanVelmora帮你识别音乐";

class ProfileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& content) {
    testing::WriteFile(file_, content);
    return file_;
  }
  testing::TempDir dir_;
  // Declared after dir_ so the directory exists before this path is built from it.
  std::string file_ = dir_ / "conf.ini";
};

TEST_F(ProfileTest, ReadsLikeWindows) {
  Write(kMessy);
  // buf is the buffer size, so at most buf - 1 bytes come back. With 17 the value keeps 16 bytes:
  // the 13 ASCII letters plus one three-byte character. With 16 that character would be split, so
  // the cut falls back to 13.
  struct Case {
    const char *section, *key, *def;
    std::size_t buf;
    std::string want;
  } cases[] = {
      {"config", "VERSION", "d", kProfileNoLimit, "1.0.0"},
      {"Config", "RetryTime", "d", kProfileNoLimit, "20"},  // the first of two
      {"proxy", "ConType", "d", kProfileNoLimit, "2"},      // quotes taken off
      {"PROXY", "UserName", "d", kProfileNoLimit, "'x'y"},  // not enclosed: kept
      {"PROXY", "Password", "d", kProfileNoLimit, ""},      // present and empty
      {"PROXY", "ProxyPort", "dflt", kProfileNoLimit, "dflt"},
      {"Nope", "Version", "dflt", kProfileNoLimit, "dflt"},
      {"Config", "; a comment", "d", kProfileNoLimit, "d"},
      {" proxy\t", "  ConType ", "d", kProfileNoLimit, "2"},  // names compare trimmed
      {"Config", "Version", "d", 4, "1.0"},
      {"Config", "Version", "d", 1, ""},
      {"Config", "Version", "d", 0, ""},
      {"Nope", "x", "default", 4, "def"},  // the default is cut as well
      {"RTM", "StringExplorer", "", 17, "ZorvanVelmora帮"},
      {"RTM", "StringExplorer", "", 16, "ZorvanVelmora"},  // never half a character
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetProfileString(file_, c.section, c.key, c.def, c.buf), c.want)
        << c.section << "/" << c.key << " buf " << c.buf;
  // An empty value is present, unlike a missing key, and only FindProfileString shows the
  // difference.
  EXPECT_EQ(FindProfileString(file_, "PROXY", "Password"), "");
  EXPECT_EQ(FindProfileString(file_, "PROXY", "ProxyPort"), std::nullopt);
  EXPECT_EQ(GetProfileString(dir_ / "missing.ini", "a", "b", "def"), "def");
}

TEST_F(ProfileTest, IntegersLikeGetPrivateProfileInt) {
  // The lookups read section "s" from the header [S]. huge and hugeneg overflow int and clamp, and
  // an empty value gives the default while a word gives 0.
  Write("[S]\nplain=42\nsigned=-7\nplus=+3\ntrailing=12abc\nword=abc\nempty=\n"
        "huge=99999999999\nhugeneg=-99999999999\nquoted=\"5\"\n");
  struct Case {
    const char* key;
    int want;
  } cases[] = {{"plain", 42},           {"signed", -7}, {"plus", 3},     {"trailing", 12},
               {"word", 0},             {"empty", 77},  {"missing", 77}, {"huge", INT_MAX},
               {"hugeneg", INT_MIN},    {"quoted", 5}};
  for (const auto& c : cases) EXPECT_EQ(GetProfileInt(file_, "s", c.key, 77), c.want) << c.key;
}

TEST_F(ProfileTest, WritingChangesOnlyWhatItMust) {
  Write(kMessy);
  // Each write tests one placement. A replaced line keeps the file's key spelling but loses its
  // spacing, and a new key follows the section's last non-blank line. An unended last line gets
  // CRLF first, a new section is appended in CRLF style, and the delete removes only the first
  // RetryTime.
  ASSERT_TRUE(WriteProfileString(file_, "CONFIG", "version", "2.0"));       // existing key
  ASSERT_TRUE(WriteProfileString(file_, "proxy", "ProxyPort", "8080"));     // new key
  ASSERT_TRUE(WriteProfileString(file_, "rtm", "UpLimit", "50"));           // after a last line without end
  ASSERT_TRUE(WriteProfileString(file_, "New Section", "Key", " spaced "));  // new section
  ASSERT_TRUE(WriteProfileString(file_, "Config", "RetryTime", std::nullopt));
  EXPECT_EQ(testing::ReadFile(file_),
            "\xEF\xBB\xBF; written by hand\r\n"
            "[Config]\r\n"
            "Version=2.0\r\n"
            "; a comment\r\n"
            "not a key line\r\n"
            "retrytime=99\r\n"
            "\r\n"
            "[ PROXY ]\r\n"
            "ConType=\"2\"\r\n"
            "UserName='x'y\r\n"
            "Password=\r\n"
            "ProxyPort=8080\r\n"
            "\r\n"
            "[RTM]\r\n"
            "StringExplorer=ZorvanVelmora帮你识别音乐\r\n"
            "UpLimit=50\r\n"
            "[New Section]\r\n"
            "Key= spaced \r\n");
  EXPECT_EQ(GetProfileString(file_, "new section", "key", ""), "spaced");
  EXPECT_EQ(GetProfileString(file_, "Config", "RetryTime", ""), "99") << "the second one now shows";
}

TEST_F(ProfileTest, NamesWithSpacesAroundThemWriteOnceAndReadBack) {
  Write("[ Old ]\nk=1\n");
  // Names are trimmed before matching and writing, so " New " becomes [New] and "Old " matches [
  // Old ]. The second round must update in place, not add a section or key.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(WriteProfileString(file_, " New ", " key ", "v"));
    ASSERT_TRUE(WriteProfileString(file_, "Old ", "k ", "2"));
  }
  EXPECT_EQ(testing::ReadFile(file_), "[ Old ]\nk=2\n[New]\nkey=v\n");
  EXPECT_EQ(FindProfileString(file_, " New ", " key "), "v");
  ASSERT_TRUE(WriteProfileString(file_, " New ", " key ", std::nullopt));
  EXPECT_EQ(FindProfileString(file_, "New", "key"), std::nullopt);
  ASSERT_TRUE(WriteProfileSection(file_, " New", {"a=1"}));
  EXPECT_EQ(GetProfileSection(file_, "new "), std::vector<std::string>{"a=1"});
}

// A bare CR at the end counts as the line end: the line reads without it, and a write adds just
// the LF. A header cut there without ']' still names section S.
TEST_F(ProfileTest, ALastLineCutBetweenCrAndLfEndsThere) {
  struct Case {
    const char *content, *section, *key;
    std::string want_file;
  } cases[] = {
      {"[S]\r\nk=v\r", "S", "n", "[S]\r\nk=v\r\nn=1\r\n"},
      {"[S\r", "S", "k", "[S\r\nk=1\r\n"},      // a header without ']'
      {"[S]\nold=1\r", "T", "k", "[S]\nold=1\r\n[T]\nk=1\n"},
  };
  for (const auto& c : cases) {
    Write(c.content);
    EXPECT_EQ(FindProfileString(file_, "S", "k"), std::string(c.content).find("k=v") != std::string::npos
                                                      ? std::optional<std::string>("v")
                                                      : std::nullopt)
        << c.content;
    ASSERT_TRUE(WriteProfileString(file_, c.section, c.key, "1")) << c.content;
    EXPECT_EQ(testing::ReadFile(file_), c.want_file) << c.content;
    EXPECT_EQ(FindProfileString(file_, c.section, c.key), "1") << c.content;
  }
}

TEST_F(ProfileTest, FirstWriteCreatesTheFileButNoDirectory) {
  ASSERT_TRUE(WriteProfileString(file_, "Config", "A", std::nullopt));
  EXPECT_FALSE(std::filesystem::exists(file_)) << "deleting from nothing writes nothing";
  ASSERT_TRUE(WriteProfileString(file_, "Config", "A", "1"));
  ASSERT_TRUE(WriteProfileString(file_, "Config", "B", "2"));
  EXPECT_EQ(testing::ReadFile(file_), "[Config]\nA=1\nB=2\n");

  std::string nested = dir_ / "no/such/dir/x.ini";
  EXPECT_FALSE(WriteProfileString(nested, "S", "k", "v"));
  EXPECT_FALSE(WriteProfileSection(nested, "S", {"k=v"}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
}

TEST_F(ProfileTest, RefusedWritesLeaveTheFileAlone) {
  Write(kMessy);
  ::chmod(file_.c_str(), 0444);
  // Both writers fail on a read-only file even though the directory stays writable and a new file
  // could be renamed over it.
  EXPECT_FALSE(WriteProfileString(file_, "Config", "Version", "3"));
  EXPECT_FALSE(WriteProfileSection(file_, "Config", {"a=b"}));
  ::chmod(file_.c_str(), 0644);
  // Each case holds a name or value a profile line cannot carry, or an empty key or section.
  struct Case {
    const char *section, *key, *value;
  } bad[] = {{"Config", "Version", "two\nlines"}, {"Config", "a=b", "v"},  {"Config", "", "v"},
             {"Con]fig", "k", "v"},               {"", "k", "v"},           {"Config", "[k", "v"},
             {"Config", "k\r", "v"}};
  for (const auto& c : bad)
    EXPECT_FALSE(WriteProfileString(file_, c.section, c.key, c.value)) << c.section << "/" << c.key;
  EXPECT_FALSE(WriteProfileSection(file_, "Config", {"ok=1", "bad=\n[Injected]"}));
  // Neither the refused writes nor the one bad line among good ones changed a byte.
  EXPECT_EQ(testing::ReadFile(file_), kMessy);
  struct stat st;
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "a rewrite keeps the file's permissions";
}

TEST_F(ProfileTest, WholeSections) {
  Write(kMessy);
  // Lines come back trimmed around '=', with both RetryTime variants and the line without '='.
  EXPECT_EQ(GetProfileSection(file_, "config"),
            (std::vector<std::string>{"Version=1.0.0", "RetryTime=20", "not a key line", "retrytime=99"}));
  EXPECT_TRUE(GetProfileSection(file_, "nope").empty());

  // Replacing Config drops its comment and old lines but keeps the blank line before the next
  // section.
  ASSERT_TRUE(WriteProfileSection(file_, "Config", {"recosvr=http://a", "other=1"}));
  ASSERT_TRUE(WriteProfileSection(file_, "Fresh", {"x=1"}));
  EXPECT_EQ(testing::ReadFile(file_),
            "\xEF\xBB\xBF; written by hand\r\n"
            "[Config]\r\n"
            "recosvr=http://a\r\n"
            "other=1\r\n"
            "\r\n"
            "[ PROXY ]\r\n"
            "ConType=\"2\"\r\n"
            "UserName='x'y\r\n"
            "Password=\r\n"
            "\r\n"
            "[RTM]\r\n"
            "StringExplorer=ZorvanVelmora帮你识别音乐\r\n"
            "[Fresh]\r\n"
            "x=1\r\n");
  ASSERT_TRUE(WriteProfileSection(file_, "fresh", {}));
  EXPECT_TRUE(GetProfileSection(file_, "Fresh").empty());
}

TEST_F(ProfileTest, WritingThroughASymbolicLinkKeepsTheLink) {
  std::string real = dir_ / "real.ini";
  testing::WriteFile(real, "[S]\nk=1\n");
  // The write must change real.ini and leave conf.ini a link rather than a regular file.
  std::filesystem::create_symlink(real, file_);
  ASSERT_TRUE(WriteProfileString(file_, "S", "k", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(file_));
  EXPECT_EQ(testing::ReadFile(real), "[S]\nk=2\n");
}

TEST_F(ProfileTest, AReaderInAnotherProcessNeverSeesHalfAFile) {
  // Each generation is about 12 kilobytes, so a write that is not atomic would leave a window in
  // which a reader sees part of it.
  constexpr int kKeys = 60;
  auto section = [](int generation) {
    std::vector<std::string> lines;
    for (int k = 0; k < kKeys; ++k)
      lines.push_back("key" + std::to_string(k) + "=" + std::to_string(generation) +
                      std::string(200, 'p'));
    return lines;
  };
  ASSERT_TRUE(WriteProfileSection(file_, "Data", section(0)));
  pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  // _exit skips the test framework's cleanup in the forked copy, and the result goes back only
  // through the exit status.
  if (writer == 0) {
    bool ok = true;
    for (int g = 1; g <= 150; ++g) ok = WriteProfileSection(file_, "Data", section(g)) && ok;
    ::_exit(ok ? 0 : 1);
  }
  int reads = 0, torn = 0;
  for (;;) {
    int status = 0;
    // done is taken before the read, so one more read happens after the writer has ended.
    bool done = ::waitpid(writer, &status, WNOHANG) == writer;
    auto lines = GetProfileSection(file_, "Data");
    ++reads;
    std::set<std::string> generations;
    // The text after '=' is the generation plus padding, so a single distinct value means every
    // line came from one write.
    for (const auto& l : lines) generations.insert(l.substr(l.find('=') + 1));
    if (lines.size() != kKeys || generations.size() != 1) ++torn;
    if (done) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      break;
    }
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_EQ(GetProfileString(file_, "Data", "key0", "").substr(0, 3), "150");
}

TEST_F(ProfileTest, TwoWritersInDifferentProcessesLoseNothing) {
  constexpr int kPerWriter = 100;
  // Both children write distinct keys into the same three sections at once. A rewrite built on a
  // stale read would lose the other's keys from the total of 200.
  ASSERT_TRUE(testing::RunInChildProcesses(2, [&](int w) {
    bool ok = true;
    for (int i = 0; i < kPerWriter; ++i)
      ok = WriteProfileString(file_, "S" + std::to_string(i % 3),
                              "w" + std::to_string(w) + "_" + std::to_string(i), "v") && ok;
    return ok;
  }));
  std::size_t total = 0;
  for (int s = 0; s < 3; ++s) total += GetProfileSection(file_, "S" + std::to_string(s)).size();
  EXPECT_EQ(total, 2u * kPerWriter);
  std::string text = testing::ReadFile(file_);
  // Only headers contain '[' here, since key names and values never do.
  EXPECT_EQ(std::count(text.begin(), text.end(), '['), 3) << "each section exactly once";
}

}  // namespace
}  // namespace zv
