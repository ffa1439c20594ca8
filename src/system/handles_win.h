// Owners for the system's handles: each closes its handle when it goes out of scope,
// so that no early return leaks one. No state. Used wherever a handle outlives a call:
// files, processes, registry keys, searches, fonts and brushes, loaded libraries.
#pragma once
#include <windows.h>

namespace kv {

// A move-only owner of one handle; Traits names the handle type, its empty value,
// what counts as valid and how it is closed.
template <typename Traits>
class Owned {
 public:
  using Handle = typename Traits::Handle;

  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : handle_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return Traits::Valid(handle_); }
  // Gives the handle up without closing it.
  Handle release() {
    Handle handle = handle_;
    handle_ = Traits::Empty();
    return handle;
  }
  // Closes the handle held (if any) and takes handle instead.
  void reset(Handle handle = Traits::Empty()) {
    if (Traits::Valid(handle_)) Traits::Close(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = Traits::Empty();
};

// Kernel objects: files, processes, threads, snapshots. CreateFile's failure value and
// null both count as empty.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle handle) { return handle && handle != INVALID_HANDLE_VALUE; }
  static void Close(Handle handle) { CloseHandle(handle); }
};
using UniqueHandle = Owned<KernelHandleTraits>;

struct RegistryKeyTraits {
  using Handle = HKEY;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle key) { return key != nullptr; }
  static void Close(Handle key) { RegCloseKey(key); }
};
using RegistryKey = Owned<RegistryKeyTraits>;

// FindFirstFile searches.
struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static bool Valid(Handle search) { return search && search != INVALID_HANDLE_VALUE; }
  static void Close(Handle search) { FindClose(search); }
};
using FindHandle = Owned<FindHandleTraits>;

// Fonts, brushes and other GDI objects.
template <typename Object>
struct GdiObjectTraits {
  using Handle = Object;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle object) { return object != nullptr; }
  static void Close(Handle object) { DeleteObject(object); }
};
template <typename Object>
using GdiObject = Owned<GdiObjectTraits<Object>>;

struct LibraryTraits {
  using Handle = HMODULE;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle library) { return library != nullptr; }
  static void Close(Handle library) { FreeLibrary(library); }
};
using LoadedLibrary = Owned<LibraryTraits>;

}  // namespace kv
