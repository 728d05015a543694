/*
 * Gives each thread a nesting count for OLE, reference-counted objects deleted at zero, and a
 * CoCreateInstance that always clears *Object and reports the class unregistered.
 */
#include "platform/com.h"

namespace zv {

namespace {
thread_local int32_t OleCount = 0;
}  // namespace

HRESULT OleInitialize(void*) { return ++OleCount == 1 ? S_OK : S_FALSE; }

void OleUninitialize() {
  // Calls past zero are ignored, so the count never goes negative.
  if (OleCount > 0) --OleCount;
}

int32_t OleInitializeCount() { return OleCount; }

uint32_t TInterfacedObject::AddRef() { return ++FRefCount; }

uint32_t TInterfacedObject::Release() {
  const uint32_t Left = --FRefCount;
  if (Left == 0) delete this;
  return Left;
}

HRESULT CoCreateInstance(const GUID&, IUnknown*, uint32_t, const GUID&, void** Object) {
  if (Object == nullptr) return E_POINTER;
  *Object = nullptr;
  return REGDB_E_CLASSNOTREG;
}

}  // namespace zv
