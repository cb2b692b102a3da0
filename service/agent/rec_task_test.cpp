/*
 * Tests the song-file rule and the bounded copies in MakeTask, and also two neighbouring helpers:
 * the task queue's FIFO order with its placeholder after a clear, and the exact matching of ended
 * sources.
 */
#include "service/agent/rec_task.h"

#include <gtest/gtest.h>

#include <cstring>

#include "service/agent/ended_sources.h"
#include "service/agent/task_queue.h"

namespace zv {
namespace {

// "/m.mp3/song" fails because only the name after the last separator is tested. "mp3song" has no
// dot and passes on its first three letters. "song.mp3.bak" is judged by "bak".
TEST(RecTaskTest, AcceptsSongNamesByTheirFirstThreeSuffixLetters) {
  struct Case {
    const char* path;
    bool accepted;
  } cases[] = {
      {"/m/song.mp3", true},      {"/m/song.MP3", true},  {"/m/song.Wma", true},
      {"/m/song.mp3x", true},     {"/m/song.mp3.bak", false}, {"/m/song.ogg", false},
      {"/m/mp3song", true},       {"/m/song", false},     {"/m.mp3/song", false},
      {"C:\\m\\a.wma", true},     {"/m/song.", false},    {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAcceptedFile(c.path), c.accepted) << c.path;
}

TEST(RecTaskTest, RefusesAPathThatDoesNotFitAndCutsOtherTexts) {
  RecTaskData t;
  // The path field holds 260 chars including its terminator, so 259 characters fit and 260 are
  // refused.
  EXPECT_TRUE(MakeTask(std::string(259, 'a'), "Recognise", "ZorvanUI", &t));
  EXPECT_FALSE(MakeTask(std::string(260, 'a'), "Recognise", "ZorvanUI", &t));
  // The command is cut to 9 characters and the source to its field size minus one, each keeping a
  // terminator.
  ASSERT_TRUE(MakeTask("/a.mp3", "RecogniseAndMore", std::string(2000, 's'), &t));
  EXPECT_EQ(std::strlen(t.command), 9u);
  EXPECT_EQ(std::strlen(t.source), sizeof t.source - 1);
  EXPECT_TRUE(IsShowCommand("sHoWing"));
  EXPECT_FALSE(IsShowCommand("Sho"));
}

QueuedTask Task(const char* path) {
  QueuedTask t;
  MakeTask(path, "Recognise", "ZorvanUI", &t.data);
  return t;
}

TEST(TaskQueueTest, IsFifoAndClearLeavesOnePlaceholder) {
  int woken = 0;
  // The callback counts wake-ups, and each Enqueue fires it once.
  TaskQueue q("UserQueue", [&] { ++woken; });
  EXPECT_EQ(q.Clear().size(), 0u);
  EXPECT_EQ(q.Size(), 0);  // an empty queue gets no placeholder
  q.Enqueue(Task("/1.mp3"));
  q.Enqueue(Task("/2.mp3"));
  EXPECT_EQ(woken, 2);
  auto first = q.Dequeue();
  ASSERT_TRUE(first);
  EXPECT_STREQ(first->data.path, "/1.mp3");
  q.Enqueue(Task("/3.mp3"));
  // Clear returns the two real tasks still queued (/2 and /3) and leaves a single placeholder in
  // their place.
  EXPECT_EQ(q.Clear().size(), 2u);
  ASSERT_EQ(q.Size(), 1);
  // A second clear removes the placeholder but counts no real task.
  EXPECT_EQ(q.Clear().size(), 0u);
  auto p = q.Dequeue();
  ASSERT_TRUE(p);
  EXPECT_TRUE(IsPlaceholder(p->data));
  EXPECT_FALSE(q.Dequeue());
}

// Adding the same source twice and erasing it once removes it. Matching is case-sensitive and
// compares whole strings, so a prefix does not match.
TEST(EndedSourcesTest, ComparesExactly) {
  EndedSources e;
  e.Add("ZorvanUI");
  e.Add("ZorvanUI");
  EXPECT_TRUE(e.Contains("ZorvanUI"));
  EXPECT_FALSE(e.Contains("zorvanui"));
  EXPECT_FALSE(e.Contains("ZorvanU"));
  EXPECT_TRUE(e.Erase("ZorvanUI"));
  EXPECT_FALSE(e.Contains("ZorvanUI"));
  EXPECT_FALSE(e.Erase("ZorvanUI"));
}

}  // namespace
}  // namespace zv
