/*
 * Checks that ByteReader reads back what ByteWriter wrote, both inline and through a memfd. It
 * also checks that truncated or oversized input fails, and that a blob whose descriptor has no
 * seals is refused.
 */
#include "ipc/marshal.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace zv::ipc {
namespace {

TEST(Marshal, RoundTripsAndRefusesTruncatedInput) {
  ByteWriter w;
  w.PutU32(0xDEADBEEF);
  w.PutI32(-5);
  w.PutString("中文");
  std::vector<std::uint8_t> big(100, 7);
  ASSERT_TRUE(w.PutBlob(big.data(), big.size()));
  // A limit of 10 for 100 bytes forces the memfd path, which is why exactly one descriptor is
  // expected.
  ASSERT_TRUE(w.PutBlob(big.data(), big.size(), /*inline_limit=*/10));  // through a memfd
  ASSERT_EQ(w.fds().size(), 1u);

  ByteReader r(w.bytes().data(), w.bytes().size(), &w.fds());
  std::uint32_t u;
  std::int32_t i;
  std::string s;
  std::vector<std::uint8_t> a, b;
  ASSERT_TRUE(r.GetU32(&u) && r.GetI32(&i) && r.GetString(&s) && r.GetBlob(&a, 1000) && r.GetBlob(&b, 1000));
  EXPECT_EQ(u, 0xDEADBEEFu);
  EXPECT_EQ(i, -5);
  EXPECT_EQ(s, "中文");
  EXPECT_EQ(a, big);
  EXPECT_EQ(b, big);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.GetU32(&u));

  // Every truncation of the stream fails cleanly; a blob above the bound too.
  for (std::size_t cut = 0; cut < 12; ++cut) {
    ByteReader t(w.bytes().data(), cut, &w.fds());
    EXPECT_FALSE(t.GetU32(&u) && t.GetI32(&i) && t.GetString(&s)) << cut;
  }
  ByteReader bounded(w.bytes().data(), w.bytes().size(), &w.fds());
  ASSERT_TRUE(bounded.GetU32(&u) && bounded.GetI32(&i) && bounded.GetString(&s));
  // The first blob is 100 inline bytes, so a bound of 50 rejects it.
  EXPECT_FALSE(bounded.GetBlob(&a, 50));
}

TEST(Marshal, AnUnsealedDescriptorIsRefused) {
  ByteWriter w;
  std::vector<std::uint8_t> data(64, 1);
  // A limit of 0 sends even these 64 bytes through a memfd.
  ASSERT_TRUE(w.PutBlob(data.data(), data.size(), 0));
  // Swap in a descriptor the peer could still shrink under us.
  UniqueFd plain(::dup(0));
  w.fds()[0] = std::move(plain);
  ByteReader r(w.bytes().data(), w.bytes().size(), &w.fds());
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(r.GetBlob(&out, 1000));
}

}  // namespace
}  // namespace zv::ipc
