/*
 * Tests for the object-model helpers: the braced text form of GUIDs, class activation through the
 * in-process registry with reference counting, and the task allocator. The activation test counts
 * live objects with a pointer to a local counter, so each test can check exactly when objects are
 * created and destroyed.
 */
#include "com/activation.h"
#include "com/guid_text.h"
#include "com/query_interface.h"
#include "com/task_mem.h"
#include "com/unknown.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// The lower-case input shows that parsing ignores case, while formatting gives the upper-case
// constants.
TEST(GuidText, RoundTripsAndRejectsMalformedText) {
  EXPECT_EQ(GuidToString(CLSID_ZvRecAgent), kClsidZvRecAgentText);
  EXPECT_EQ(GuidToString(IID_IZvRecAgent), kIidIZvRecAgentText);
  auto g = GuidFromString("{749c823e-ffa2-45ed-82ec-fdd287f80095}");
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, CLSID_ZvRecAgent);
  // The rejected inputs are: empty, empty braces, no braces, one digit short, a wrong separator,
  // and a non-hex digit.
  for (const char* bad : {"", "{}", "749C823E-FFA2-45ED-82EC-FDD287F80095",
                          "{749C823E-FFA2-45ED-82EC-FDD287F8009}", "{749C823E+FFA2-45ED-82EC-FDD287F80095}",
                          "{749C823E-FFA2-45ED-82EC-FDD287F8009G}"}) {
    EXPECT_FALSE(GuidFromString(bad)) << bad;
  }
}

// Adds one to the counter on construction and takes one off on destruction, so the counter equals
// the number of live objects.
class Counter : public IUnknown, public RefCounted {
 public:
  explicit Counter(int* live) : live_(live) { ++*live_; }
  ~Counter() override { --*live_; }
  HRESULT QueryInterface(const IID& iid, void** ppv) override {
    // Only IUnknown is answered, so asking for any other interface gives E_NOINTERFACE.
    return QueryInterfaceFrom(iid, ppv, {{IID_IUnknown, this}});
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }

 private:
  int* live_;
};

TEST(Activation, InprocClassesGiveNewObjectsAndUnknownClassesFail) {
  int live = 0;
  const CLSID clsid = CLSID_ZvDBUtil;
  RegisterInprocClass(clsid, [&](const IID& iid, void** ppv) {
    auto* c = new Counter(&live);
    HRESULT hr = c->QueryInterface(iid, ppv);
    // The object starts with one reference from RefCounted and QueryInterface adds one. Releasing
    // here leaves only the caller's reference, or deletes the object at once when QueryInterface
    // failed.
    c->Release();
    return hr;
  });
  {
    ComPtr<IUnknown> a, b;
    ASSERT_EQ(CoCreateInstance(clsid, CLSCTX_ALL, IID_IUnknown, a.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, CLSCTX_INPROC_SERVER, IID_IUnknown, b.PutVoid()), S_OK);
    // Each activation builds a new object; no instance is shared.
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(live, 2);
    ComPtr<IUnknown> c;
    // The failed query deletes the new object inside the factory, so the live count stays at 2.
    EXPECT_EQ(CoCreateInstance(clsid, CLSCTX_INPROC_SERVER, IID_IZvDBUtil, c.PutVoid()), E_NOINTERFACE);
    EXPECT_EQ(live, 2);
  }
  // Leaving the scope releases both ComPtrs, which deletes both objects.
  EXPECT_EQ(live, 0);
  // A non-null sentinel shows that a failed activation writes null to the out-parameter.
  void* p = reinterpret_cast<void*>(1);
  // A class registered only in-process is not found when only a local server is asked for.
  EXPECT_EQ(CoCreateInstance(clsid, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  UnregisterInprocClass(clsid);
  EXPECT_EQ(CoCreateInstance(clsid, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(clsid, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
}

TEST(TaskMem, ZeroBytesStillGivesAPointer) {
  // Zero bytes still gives a pointer, and freeing null is allowed.
  void* p = CoTaskMemAlloc(0);
  EXPECT_NE(p, nullptr);
  CoTaskMemFree(p);
  CoTaskMemFree(nullptr);
}

}  // namespace
}  // namespace zv
