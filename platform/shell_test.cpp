/*
 * Tests ShellOpen with ZORVAN_OPENER pointing at a small shell script. The script records its
 * first argument and its working directory, joined by '|', so the tests can check what would have
 * reached xdg-open.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/test_support.h"

namespace zv {
namespace {

// An opener that records its argument and directory, standing in for xdg-open.
class ShellOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script writes to a .tmp file and then renames it, so Recorded never sees a partly
    // written record.
    testing::WriteFile(opener_, "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$PWD\" > " + record_ + ".tmp\nmv " +
                                    record_ + ".tmp " + record_ + "\n");
    // The script must be executable to run as the opener.
    std::filesystem::permissions(opener_, std::filesystem::perms::owner_all);
  }
  std::string Recorded() {
    // The opener runs detached, so this polls up to 500 × 10 ms (5 s) for the record to appear.
    for (int i = 0; i < 500 && !std::filesystem::exists(record_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return testing::ReadFile(record_);
  }
  testing::TempDir dir_;
  std::string opener_ = dir_ / "opener";
  std::string record_ = dir_ / "record";
  testing::ScopedEnv env_{"ZORVAN_OPENER", opener_};
};

TEST_F(ShellOpenTest, HandsAnExistingFileToTheOpenerInTheWorkingDirectory) {
  std::string song = dir_ / "a song.mp3";
  testing::WriteFile(song, "x");
  ASSERT_TRUE(ShellOpen(song, dir_.path()));
  EXPECT_EQ(Recorded(), song + "|" + dir_.path());
}

TEST_F(ShellOpenTest, AddressesNeedNoFile) {
  ASSERT_TRUE(ShellOpen("http://127.0.0.1:8765/help"));
  // 27 is the 26-byte address plus '|'; the directory part is not checked because none was given.
  EXPECT_EQ(Recorded().substr(0, 27), "http://127.0.0.1:8765/help|");
}

TEST_F(ShellOpenTest, MissingPathOrOpenerFails) {
  EXPECT_FALSE(ShellOpen(dir_ / "missing.exe"));
  EXPECT_FALSE(ShellOpen(""));
  testing::ScopedEnv broken("ZORVAN_OPENER", dir_ / "no-opener");
  // The path exists but the opener program does not, so starting it fails and no record is
  // written.
  EXPECT_FALSE(ShellOpen(dir_.path()));
  EXPECT_FALSE(std::filesystem::exists(record_));
}

}  // namespace
}  // namespace zv
