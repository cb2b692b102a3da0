/*
 * Tests NamedMutex within one process, across a forked process that is then killed, with a hostile
 * name and with an unsafe lock folder. The fixture points XDG_RUNTIME_DIR at a temporary folder,
 * so locks land in runtime_/zorvan.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/test_support.h"

namespace zv {
namespace {

// The test below expects this name to appear unchanged as the lock file name.
constexpr char kName[] = "Brevant_ZvVelmora_2006-5-1";

class NamedMutexTest : public ::testing::Test {
 protected:
  testing::TempDir runtime_;
  testing::ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.path()};
};

TEST_F(NamedMutexTest, SecondHolderInThisProcessSeesItExistAndFirstReleaseFreesIt) {
  bool existed = true;
  auto first = NamedMutex::Create(kName, &existed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(first->owned());
  EXPECT_TRUE(std::filesystem::exists(runtime_ / "zorvan/Brevant_ZvVelmora_2006-5-1.lock"));

  // The second Create opens a new file description, so its flock conflicts even within the same
  // process.
  auto second = NamedMutex::Create(kName, &existed);
  ASSERT_TRUE(second);
  EXPECT_TRUE(existed);
  EXPECT_FALSE(second->owned());

  auto other = NamedMutex::Create("another name", &existed);
  ASSERT_TRUE(other);
  EXPECT_FALSE(existed);

  // Destroying the owner closes its descriptor, which releases the flock for the next Create.
  first.reset();
  auto third = NamedMutex::Create(kName, &existed);
  ASSERT_TRUE(third);
  EXPECT_FALSE(existed);
}

TEST_F(NamedMutexTest, HeldByAnotherProcessUntilItIsKilled) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    bool existed = true;
    auto m = NamedMutex::Create(kName, &existed);
    // The child reports 'n' unless it both got an object and was the first holder. It then pauses
    // forever so that only the kill ends its hold.
    char ok = m && !existed ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(ok, 'y');

  bool existed = false;
  auto m = NamedMutex::Create(kName, &existed);
  ASSERT_TRUE(m);
  EXPECT_TRUE(existed);
  EXPECT_FALSE(m->owned());

  ::kill(holder, SIGKILL);  // a crash releases it as well
  // waitpid makes sure the child has gone and its lock with it before the next try.
  ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
  m = NamedMutex::Create(kName, &existed);
  ASSERT_TRUE(m);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(m->owned());
}

// The name is passed through SafeFileName, so exactly one file appears, directly in the lock
// folder.
TEST_F(NamedMutexTest, NamesStayInsideTheLockFolder) {
  bool existed = true;
  auto m = NamedMutex::Create("../../escape/x", &existed);
  ASSERT_TRUE(m);
  EXPECT_FALSE(existed);
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(runtime_ / "zorvan")) {
    EXPECT_EQ(e.path().parent_path(), runtime_ / "zorvan");
    ++files;
  }
  EXPECT_EQ(files, 1u);
  EXPECT_FALSE(std::filesystem::exists(runtime_ / "escape"));
}

TEST_F(NamedMutexTest, AFolderOthersMayWriteIsNotTrusted) {
  std::filesystem::create_directory(runtime_ / "zorvan");
  ::chmod((runtime_ / "zorvan").c_str(), 0777);
  bool existed = false;
  EXPECT_EQ(NamedMutex::Create(kName, &existed), nullptr);
}

}  // namespace
}  // namespace zv
