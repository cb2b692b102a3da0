/*
 * Checks the task file format that the agent's readers and writers share: a 4-byte count followed
 * by raw RecoTagInfo records, kept at Data/taginfo.dat under the home. Writes and reads must
 * round-trip every byte. On reading, the stated count is clamped to the records the file actually
 * holds, a negative count fails, and a missing file fails with a null result and a zero count.
 * WriteTaskFile turns queued tasks into blank records that keep only the path, the source and the
 * mode.
 */
#include "service/agent/task_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "com/task_mem.h"
#include "platform/text.h"
#include "service/agent/testing/agent_home.h"

namespace zv {
namespace {

RecoTagInfo Record(int i) {
  RecoTagInfo r;
  std::memset(&r, 0, sizeof r);
  // The title is filled across its whole width with no terminator, so the round trip must copy raw
  // bytes and not stop at a NUL.
  std::memset(r.title, 'A' + i, sizeof r.title);  // no terminator
  CopyToField(r.filepath, "/music/" + std::to_string(i) + ".mp3");
  CopyToField(r.src, "ZorvanUI");
  // The last fp element differs per record, so a record cut short at its tail would fail the
  // memcmp.
  r.fp[255] = 0xDEADBEEF + i;
  r.bSuccess = 1;
  return r;
}

class TaskFileTest : public ::testing::Test {
 protected:
  // The expected file image: the count in native byte order as 4 bytes, then `n` records copied
  // raw.
  std::string Bytes(const RecoTagInfo* r, int n) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &n, 4);
    return s + std::string(reinterpret_cast<const char*>(r), sizeof(RecoTagInfo) * n);
  }
  testing::AgentHome home_;
};

TEST_F(TaskFileTest, RoundTripsRecordsByteForByteInAHomeWithSpaces) {
  RecoTagInfo in[3] = {Record(0), Record(1), Record(2)};
  ASSERT_TRUE(WriteTaskRecords(in, 3));
  // AgentHome puts the home under a directory named "my home", so the path holds a space.
  EXPECT_EQ(TaskFilePath(), home_ / "Data/taginfo.dat");
  EXPECT_EQ(testing::ReadFile(TaskFilePath()), Bytes(in, 3));
  RecoTagInfo* out = nullptr;
  int n = -1;
  ASSERT_TRUE(ReadTaskRecords(&out, &n));
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
  CoTaskMemFree(out);

  // An empty write still leaves the 4-byte header, which reads back as zero records.
  ASSERT_TRUE(WriteTaskRecords(nullptr, 0));
  EXPECT_EQ(testing::ReadFile(TaskFilePath()).size(), 4u);
  ASSERT_TRUE(ReadTaskRecords(&out, &n));
  EXPECT_EQ(n, 0);
  CoTaskMemFree(out);
}

TEST_F(TaskFileTest, NeverTrustsTheCountBeyondTheFile) {
  RecoTagInfo one = Record(7);
  struct Case {
    std::int32_t count;
    std::size_t body;  // bytes of records present
    bool ok;
    int records;
  } cases[] = {
      {-1, sizeof one, false, 0},
      {0x7FFFFFFF, sizeof one, true, 1},
      {3, sizeof one + 10, true, 2},  // a partial second record reads with a zero rest
      {1, 0, true, 0},
  };
  for (const auto& c : cases) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &c.count, 4);
    std::string body(reinterpret_cast<const char*>(&one), sizeof one);
    // Doubled so each case can slice from up to two whole records.
    body += body;
    // The body is cut to `c.body` bytes. For example, 3 with one record plus 10 bytes expects 2
    // records, the second padded with zeros after its first ten bytes.
    testing::WriteFile(TaskFilePath(), bytes + body.substr(0, c.body));
    RecoTagInfo* out = nullptr;
    int n = -1;
    EXPECT_EQ(ReadTaskRecords(&out, &n), c.ok) << c.count;
    EXPECT_EQ(n, c.records) << c.count;
    if (n > 0) {
      EXPECT_STREQ(out[0].filepath, "/music/7.mp3");
    }
    if (n > 1) {
      // Only the first ten bytes of the second record were written, so its songid must come back
      // zero.
      EXPECT_EQ(out[1].songid, 0);
    }
    CoTaskMemFree(out);
  }
  // With no file at all, the read fails but still sets `out` to null and resets `n` from -1 to 0.
  std::filesystem::remove(TaskFilePath());
  RecoTagInfo* out = nullptr;
  int n = -1;
  EXPECT_FALSE(ReadTaskRecords(&out, &n));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(n, 0);
}

TEST_F(TaskFileTest, WritesABatchWithOnlyPathSourceAndMode) {
  std::vector<QueuedTask> batch(2);
  MakeTask("/a.mp3", "Recognise", "ZorvanMenu", &batch[0].data);
  // A 40-character source is written, and the file keeps only the first 32 characters, the width
  // of the field.
  MakeTask("/b.mp3", "", std::string(40, 'P'), &batch[1].data);
  // The title is set here only to show that WriteTaskFile leaves it out of the record.
  CopyToField(batch[0].data.title, "ignored");
  // An empty batch is refused.
  EXPECT_FALSE(WriteTaskFile({}, kModeUserBatch));
  ASSERT_TRUE(WriteTaskFile(batch, kModeDownloadBatch));
  RecoTagInfo* out = nullptr;
  int n = 0;
  ASSERT_TRUE(ReadTaskRecords(&out, &n));
  ASSERT_EQ(n, 2);
  // Everything but the path and the source must be zero, including the command and bSuccess for
  // this mode.
  RecoTagInfo want{};
  CopyToField(want.filepath, "/a.mp3");
  CopyToField(want.src, "ZorvanMenu");
  want.bSuccess = 0;
  EXPECT_EQ(std::memcmp(&out[0], &want, sizeof want), 0);
  EXPECT_EQ(FieldView(out[1].src), std::string(32, 'P'));  // cut to the field
  CoTaskMemFree(out);
}

}  // namespace
}  // namespace zv
