/*
 * Tests FileInUse against locks, leases and open descriptors held by a separate child process,
 * since the probe cannot tell the caller's own writers apart. Holder forks a child, which takes
 * hold of the file, reports over one pipe and keeps everything open until the parent closes a
 * second pipe.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace zv {
namespace {

namespace fs = std::filesystem;

// A child process that does `hold` to the file, says so, and keeps what it
// holds until the parent lets it go.
class Holder {
 public:
  // The constructor returns only after the child has reported, so the probe runs while the hold is
  // in place.
  Holder(const std::string& path, const std::function<bool(const char*)>& hold) {
    int ready[2], release[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(release), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      // Opening the file to probe it can break a lease, and the lease-break signal (SIGIO) would
      // otherwise kill the child.
      signal(SIGIO, SIG_IGN);  // a broken lease must not end the holder
      char ok = hold(path.c_str()) ? 1 : 0;
      if (write(ready[1], &ok, 1) != 1) _exit(2);
      char c;
      // Blocks until the parent closes release_, which gives end of file, then exits with whatever
      // it holds still open.
      while (read(release[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    // Closing the parent's copy of ready[1] lets the read below return 0 instead of hanging if the
    // child dies before writing.
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char ok = 0;
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    held_ = ok == 1;
  }
  // Closing release_ frees the child, and waitpid reaps it so the next case starts with no holder.
  ~Holder() {
    close(release_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// The descriptor is left open on purpose, because closing it would drop a record lock. The zeroed
// struct locks the whole file (l_len 0) and gives the l_pid of 0 that F_OFD_SETLK requires.
bool RecordLock(const char* path, int open_flags, short type, int cmd) {
  int fd = open(path, open_flags);
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  return fd >= 0 && fcntl(fd, cmd, &fl) == 0;
}

// The test process created the file, so it owns it and may take a lease.
bool Lease(const char* path, int type) {
  int fd = open(path, O_RDONLY);
  return fd >= 0 && fcntl(fd, F_SETLEASE, type) == 0;
}

bool Flock(const char* path, int how) {
  int fd = open(path, O_RDONLY);
  return fd >= 0 && flock(fd, how) == 0;
}

class FileInUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six X's with a fresh unique folder name.
    char tmpl[] = "/tmp/zv-file-lock-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/song.mp3";
    std::ofstream(path_) << "some bytes";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string dir_;
  std::string path_;
};

TEST_F(FileInUseTest, SeesWhatAnotherProcessHolds) {
  struct Case {
    const char* what;
    std::function<bool(const char*)> hold;
    bool in_use;
  } cases[] = {
      {"open for writing", [](const char* p) { return open(p, O_WRONLY) >= 0; }, true},
      {"open for reading and writing", [](const char* p) { return open(p, O_RDWR) >= 0; }, true},
      {"open for reading", [](const char* p) { return open(p, O_RDONLY) >= 0; }, false},
      {"record write lock",
       [](const char* p) { return RecordLock(p, O_RDWR, F_WRLCK, F_SETLK); }, true},
      {"open-file-description write lock",
       [](const char* p) { return RecordLock(p, O_RDWR, F_WRLCK, F_OFD_SETLK); }, true},
      {"record read lock",
       [](const char* p) { return RecordLock(p, O_RDONLY, F_RDLCK, F_SETLK); }, false},
      {"exclusive flock", [](const char* p) { return Flock(p, LOCK_EX); }, true},
      {"shared flock", [](const char* p) { return Flock(p, LOCK_SH); }, false},
      {"read lease", [](const char* p) { return Lease(p, F_RDLCK); }, true},
      {"write lease", [](const char* p) { return Lease(p, F_WRLCK); }, true},
  };
  // Each Holder is destroyed at the end of its iteration, so only one case holds the file at a
  // time.
  for (const auto& c : cases) {
    Holder holder(path_, c.hold);
    ASSERT_TRUE(holder.held()) << c.what;
    EXPECT_EQ(FileInUse(path_), c.in_use) << c.what;
  }
  // Every holder has exited by now, so nothing may be seen.
  EXPECT_FALSE(FileInUse(path_)) << "once every holder is gone";
}

TEST_F(FileInUseTest, MissingFileOrFolderIsNotInUse) {
  EXPECT_FALSE(FileInUse(dir_ + "/missing.mp3"));
  EXPECT_FALSE(FileInUse(dir_));
}

}  // namespace
}  // namespace zv
