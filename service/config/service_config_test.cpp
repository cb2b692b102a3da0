/*
 * Tests the report encoding and the zvc.img and svr.img helpers against a temporary home and
 * registry directory. Each test gets its own directory, and SetUp stores the home directory in the
 * registry before anything runs. The helpers then read the .img files that the tests write under
 * home/face and the registry values that the tests set.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/registry_names.h"
#include "platform/registry.h"
#include "service/config/encrypt_string.h"
#include "service/config/server_config.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EncryptStringTest, LengthsAndKnownVectors) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"abc", "FQMO"},          // 3 bytes: 4 characters
      {"abcd", "FQMOBj09"},     // 4 bytes, padded with two '=' bytes: 8 characters
      {"12345;1.0.3,web", "RVNeVllSSQ5ET15OGwwa"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncryptString(c.in), c.out) << c.in;
  // The check traces through the padding: 1000 bytes pad to 1002, which gives 334 groups of four
  // characters, or 1336 in total.
  EXPECT_EQ(EncryptString(std::string(1000, 'x')).size(), 1336u);
}

class ServerConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs apart, and the test name keeps the tests of one run
    // apart. remove_all clears anything left over from an earlier run.
    root_ = fs::temp_directory_path() /
            ("zv-config-" + std::to_string(::getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home" / "face");
    fs::create_directories(root_ / "registry");
    ::setenv("ZORVAN_REGISTRY", (root_ / "registry").c_str(), 1);
    key_ = std::string(reg::kHive) + "\\" + reg::kZorvanKey;
    // Storing home here is what places zvc.img and svr.img under root_/home/face, where WriteFace
    // puts them.
    ASSERT_EQ(RegWriteString(key_, reg::kHomeValue, (root_ / "home").string()), RegResult::kOk);
  }
  void TearDown() override { fs::remove_all(root_); }
  void WriteFace(const char* name, const std::string& text) { std::ofstream(root_ / "home" / "face" / name) << text; }

  fs::path root_;
  std::string key_;
};

TEST_F(ServerConfigTest, ReportQueryCarriesThePlainLengthAndTheEncoding) {
  WriteFace("zvc.img", "[RegServer]\nregsvr=http://127.0.0.1:9\n[Config]\nVersion=1.0.3\n");
  ASSERT_EQ(RegWriteString(key_, reg::kInstallationIdValue, "12345"), RegResult::kOk);
  ASSERT_EQ(RegWriteString(key_, reg::kInstallSourceValue, "web"), RegResult::kOk);
  // "12345;1.0.3,web" is 15 bytes; the encoding is 20 characters.
  EXPECT_EQ(ReportQuery("/u/ms?s="), "http://127.0.0.1:9/u/ms?s=15;RVNeVllSSQ5ET15OGwwa");

  // Missing values are sent empty; a missing regsvr gives no address at all.
  ASSERT_EQ(RegDeleteValue(key_, reg::kInstallSourceValue), RegResult::kOk);
  WriteFace("zvc.img", "[RegServer]\nregsvr=http://r\n");
  // Once the source value is deleted, the plain text ends in an empty field after ','. The version
  // is absent too, because the new zvc.img has no [Config] section.
  EXPECT_EQ(ReportQuery("/c/s?s="), "http://r/c/s?s=7;" + EncryptString("12345;,"));
  WriteFace("zvc.img", "[Config]\nVersion=1\n");
  // With regsvr missing, the result is empty even though Version is present.
  EXPECT_EQ(ReportQuery("/c/s?s="), "");
}

TEST_F(ServerConfigTest, ServerListsSkipMissingKeys) {
  std::string svr = (root_ / "home" / "face" / "svr.img").string();
  WriteFace("svr.img",
            "[RecoServerList]\nsvrnum=3\nrecosvr2=http://c\nrecosvr0=http://a\nrecosvr3=http://beyond\n"
            "RECOSVR1x=junk\n[UpdateServerList]\nupdatesvr0=http://u\n");
  bool has = false;
  // The list keeps recosvr0 and recosvr2 in key order. It drops recosvr3, which is not below
  // svrnum=3, and RECOSVR1x, whose suffix is not all digits.
  EXPECT_EQ(ReadServerList(svr, "RecoServerList", "recosvr", &has), (std::vector<std::string>{"http://a", "http://c"}));
  EXPECT_TRUE(has);
  EXPECT_TRUE(ReadServerList(svr, "UpdateServerList", "updatesvr", &has).empty());
  // has_count is false whenever svrnum is absent, even though updatesvr0 exists.
  EXPECT_FALSE(has);  // no svrnum
  WriteFace("svr.img", "[RecoServerList]\nsvrnum=2147483647\nrecosvr7=http://x\n");
  // A svrnum near the top of the int range still returns the single key present, because only the
  // section's own lines are examined.
  EXPECT_EQ(ReadServerList(svr, "RecoServerList", "recosvr", &has), (std::vector<std::string>{"http://x"}));
}

TEST_F(ServerConfigTest, RewriteReplacesOnlyTheServerLine) {
  fs::path zvc = root_ / "home" / "face" / "zvc.img";
  WriteFace("zvc.img",
            "[RTM]\nUpLimit=50\n[RecoServer]\nother=keep me\nRecoSvr=http://old\n[UpdateServer]\nx=1\n"
            "[Config]\nVersion=2\n");
  // The stored key is RecoSvr, but the case-insensitive prefix match still finds it. The rewritten
  // line uses the lower-case prefix.
  ASSERT_TRUE(RewriteServerLine(zvc.string(), "RecoServer", "recosvr", "http://new"));
  std::string text = Read(zvc);
  EXPECT_NE(text.find("other=keep me"), std::string::npos) << text;
  EXPECT_NE(text.find("recosvr=http://new"), std::string::npos) << text;
  EXPECT_EQ(text.find("http://old"), std::string::npos) << text;
  EXPECT_NE(text.find("UpLimit=50"), std::string::npos);
  EXPECT_NE(text.find("Version=2"), std::string::npos);
  // No server line: the section stays as it is.
  EXPECT_FALSE(RewriteServerLine(zvc.string(), "UpdateServer", "updatesvr", "http://u"));
  EXPECT_EQ(Read(zvc), text);
}

}  // namespace
}  // namespace zv
