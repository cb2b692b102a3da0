// Reference-counted interfaces in the manner of IUnknown, and a smart pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "com/hresult.h"
#include "common/guids.h"

namespace zv {

class IUnknown {
 public:
  // Gives the interface `iid` with one reference added, or E_NOINTERFACE.
  virtual HRESULT QueryInterface(const IID& iid, void** ppv) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// Counts references; deletes the object when the count drops to zero.
// `Derived` answers QueryInterface through `QueryInterfaceImpl`.
class RefCounted {
 public:
  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

 protected:
  virtual ~RefCounted() = default;
  std::uint32_t AddRefImpl() { return ++refs_; }
  std::uint32_t ReleaseImpl() {
    std::uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  std::atomic<std::uint32_t> refs_{1};
};

// Owning pointer to an interface: Release on destruction, AddRef on copy.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes over one existing reference.
  static ComPtr Attach(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  void Reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what is held and gives the slot.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  T* Detach() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

}  // namespace zv
