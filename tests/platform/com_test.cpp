// The COM stand-in: OLE sessions per thread, reference counts, and no registered classes.
#include "platform/com.h"

#include <gtest/gtest.h>

#include <thread>

namespace zv {
namespace {

// Two initializations on one thread leave a count of 2 and need two matching uninitializations;
// the first answers S_OK, the second S_FALSE.
TEST(Com, OleSessionsArePerThreadAndBalanced) {
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);  // already on: still a success to be ended
  EXPECT_TRUE(Succeeded(S_FALSE));
  EXPECT_EQ(OleInitializeCount(), 2);
  // A new thread starts with its own count of 0, unaffected by this thread's 2.
  std::thread([] {
    EXPECT_EQ(OleInitializeCount(), 0);
    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    OleUninitialize();
  }).join();
  OleUninitialize();
  OleUninitialize();
  OleUninitialize();  // one too many changes nothing
  EXPECT_EQ(OleInitializeCount(), 0);
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  OleUninitialize();
}

TEST(Com, NoClassIsRegistered) {
  const GUID Class = {0xA1F4E726, 0x8CF1, 0x11D1, {0xBF, 0x92, 0x00, 0x60, 0x08, 0x1E, 0xD8, 0x11}};
  int Dummy = 0;
  // Object starts non-null so the test can see the failed call clear it to nullptr.
  void* Object = &Dummy;
  EXPECT_EQ(CoCreateInstance(Class, nullptr, CLSCTX_LOCAL_SERVER, Class, &Object), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(Succeeded(REGDB_E_CLASSNOTREG));
  EXPECT_EQ(Object, nullptr);
  // With no out pointer the call fails with E_POINTER rather than REGDB_E_CLASSNOTREG.
  EXPECT_EQ(CoCreateInstance(Class, nullptr, CLSCTX_LOCAL_SERVER, Class, nullptr), E_POINTER);
}

// Sets the caller's flag in its destructor, so the test can see when the last Release frees it.
class TCounted : public TInterfacedObject {
public:
  explicit TCounted(bool& Freed) : FFreed(Freed) {}
  ~TCounted() override { FFreed = true; }

private:
  bool& FFreed;
};

TEST(Com, InterfacedObjectIsFreedByItsLastRelease) {
  bool Freed = false;
  // The count starts at 0, so the first AddRef returns 1.
  IUnknown* Object = new TCounted(Freed);
  EXPECT_EQ(Object->AddRef(), 1u);
  EXPECT_EQ(Object->AddRef(), 2u);
  EXPECT_EQ(Object->Release(), 1u);
  EXPECT_FALSE(Freed);
  EXPECT_EQ(Object->Release(), 0u);
  EXPECT_TRUE(Freed);
}

}  // namespace
}  // namespace zv
