/*
 * Tests of CWriter: Start keeps its own reference-counted copy of the media type, which End,
 * assignment and the destructor each handle once. Types without a full wave format block are
 * refused. The file-name option is set, read, and cleared when a name is too long.
 */
#include "writers/writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zv {
namespace {

// An IUnknown whose count can be read, so the test sees every AddRef and Release made for the
// writers' copies; it starts at 1.
class CountedUnknown : public IUnknown {
 public:
  HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
  std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++refs); }
  std::uint32_t Release() override { return static_cast<std::uint32_t>(--refs); }
  int refs = 1;
};

TEST(CWriter, StartKeepsItsOwnCopyOfTheMediaType) {
  CountedUnknown unk;
  AM_MEDIA_TYPE mt;
  ASSERT_TRUE(MakePcmMediaType(&mt, 22050, 1, 8));
  mt.pUnk = &unk;
  // The test's own media type holds this reference, so refs is 2 before Start; FreeMediaType drops
  // it at the end.
  unk.AddRef();
  {
    CWriter w;
    ASSERT_TRUE(w.CheckMediaType(&mt)) << "the base takes any wave format";
    ASSERT_EQ(w.Start(&mt), WRITER_S_OK);
    EXPECT_EQ(unk.refs, 3);
    reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat)->nSamplesPerSec = 1;  // the copy is not affected
    CWriter copy;
    copy = w;
    // Assignment copies the media type with a new reference: 3 becomes 4.
    EXPECT_EQ(unk.refs, 4);
    EXPECT_EQ(w.End(), WRITER_S_OK);
    EXPECT_EQ(unk.refs, 3);
    EXPECT_EQ(w.End(), WRITER_S_OK) << "ending twice releases nothing twice";
  }
  // End took w's reference (4 to 3); leaving the scope runs copy's destructor, which takes its own
  // (3 to 2).
  EXPECT_EQ(unk.refs, 2) << "the destructor released the copy's reference";
  FreeMediaType(&mt);
  EXPECT_EQ(unk.refs, 1);
}

TEST(CWriter, StartRefusesTypesWithoutAWaveFormat) {
  AM_MEDIA_TYPE mt;
  ASSERT_TRUE(MakePcmMediaType(&mt, 44100, 2));
  CWriter w;
  AM_MEDIA_TYPE other = mt;
  other.formattype = MEDIATYPE_Audio;
  AM_MEDIA_TYPE short_block = mt;
  // 16 bytes is smaller than a WAVEFORMATEX.
  short_block.cbFormat = 16;
  AM_MEDIA_TYPE no_block = mt;
  no_block.pbFormat = nullptr;
  for (AM_MEDIA_TYPE* bad : {&other, &short_block, &no_block}) {
    EXPECT_FALSE(w.CheckMediaType(bad));
    EXPECT_EQ(w.Start(bad), WRITER_E_MEDIATYPE);
  }
  EXPECT_FALSE(w.CheckMediaType(nullptr));
  FreeMediaType(&mt);
}

TEST(CWriter, FileNameOption) {
  CWriter w;
  char out[260];
  w.SetOutputFileName("/tmp/clip.mp3");
  w.GetOption(WRITER_OPT_FILENAME, out);
  EXPECT_STREQ(out, "/tmp/clip.mp3");
  w.GetOption(0x10002, out);
  EXPECT_STREQ(out, "");
  w.SetOption(0x10002, "ignored");
  w.GetOption(WRITER_OPT_FILENAME, out);
  EXPECT_STREQ(out, "/tmp/clip.mp3");

  // A name that does not fit is refused whole: a cut name would be another file.
  w.SetOutputFileName(std::string(259, 'a').c_str());
  w.GetOption(WRITER_OPT_FILENAME, out);
  EXPECT_EQ(std::strlen(out), 259u);
  // 260 characters plus the terminator need 261 bytes, so the name is cleared; the 259-character
  // name needed exactly 260.
  w.SetOutputFileName(std::string(260, 'b').c_str());
  w.GetOption(WRITER_OPT_FILENAME, out);
  EXPECT_STREQ(out, "");

  // The base ignores integer and binary options and reports 0.
  EXPECT_EQ(w.GetOptionI(1), 0);
  EXPECT_EQ(w.GetOptionBinary(1, out), 0u);
  EXPECT_EQ(w.Write(nullptr, 0, 0), WRITER_S_OK);
}

}  // namespace
}  // namespace zv
