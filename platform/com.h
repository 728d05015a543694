// The COM services the acquisition wrappers call: OLE on a thread, objects made by class id,
// reference-counted objects, and the two interfaces of the image-acquisition device manager. No class is
// registered on this system: CoCreateInstance answers REGDB_E_CLASSNOTREG, as Windows does for a service
// that is not installed, so there is no device manager and no device raises events.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/guid.h"
#include "platform/objects.h"

namespace zv {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr uint32_t CLSCTX_LOCAL_SERVER = 4;

inline bool Succeeded(HRESULT Result) { return Result >= 0; }

// OLE on the calling thread: S_OK the first time, S_FALSE while it is already on. Each successful call
// is ended by one OleUninitialize.
HRESULT OleInitialize(void* Reserved);
void OleUninitialize();
// The calling thread's OleInitialize calls still waiting for their OleUninitialize.
int32_t OleInitializeCount();

class IUnknown {
public:
  virtual uint32_t AddRef() = 0;
  // Frees the object when its last reference goes.
  virtual uint32_t Release() = 0;

protected:
  virtual ~IUnknown() = default;
};

// An object that counts its references: made with none, freed by the Release that ends the last one.
class TInterfacedObject : public TObject, public virtual IUnknown {
public:
  uint32_t AddRef() override;
  uint32_t Release() override;
  uint32_t RefCount() const { return FRefCount.load(); }

private:
  std::atomic<uint32_t> FRefCount{0};
};

// What the device manager calls, on its own threads, for an event registered with it.
class IWiaEventCallback : public virtual IUnknown {
public:
  virtual HRESULT ImageEventCallback(const GUID* EventGUID, const std::string& EventDescription,
                                     const std::string& DeviceID, const std::string& DeviceDescription,
                                     uint32_t DeviceType, const std::string& FullItemName, uint32_t* EventType,
                                     uint32_t Reserved) = 0;
};

class IWiaDevMgr : public virtual IUnknown {
public:
  // Calls Callback for Event of the device DeviceID (every device when empty) until the object handed
  // back in Registration is released.
  virtual HRESULT RegisterEventCallbackInterface(int32_t Flags, const std::string& DeviceID, const GUID* Event,
                                                 IWiaEventCallback* Callback, IUnknown** Registration) = 0;
};

// Makes an object of the class Class with the interface Interface in *Object. No class is registered
// here: *Object is nullptr and the answer REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(const GUID& Class, IUnknown* Outer, uint32_t Context, const GUID& Interface, void** Object);

}  // namespace zv
