// The stub's allocation functions and the C++ library's error helpers. The stub is
// built without exceptions: a failed allocation ends the process at once with the
// "Out of memory" box and exit code 207 (EndOutOfMemory), and a library precondition
// that would have thrown ends it as an uncaught exception did (abort). Defining every
// helper the library refers to keeps its exception, locale and demangler code out of
// the executable. No state. Linked into KavrinStub.exe only (the tests keep the
// library's own forms).
#include <malloc.h>

#include <cstdlib>
#include <new>

#include "startup/out_of_memory_win.h"

namespace {

void* Allocate(std::size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (!block) kv::EndOutOfMemory();
  return block;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  void* block = _aligned_malloc(size != 0 ? size : 1, static_cast<std::size_t>(alignment));
  if (!block) kv::EndOutOfMemory();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return _aligned_malloc(size != 0 ? size : 1, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return _aligned_malloc(size != 0 ? size : 1, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  _aligned_free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  _aligned_free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { _aligned_free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  _aligned_free(block);
}

// The helpers the library's templates call where they would throw. Requests too large
// to allocate end like a failed allocation; the others are faults of the caller.
namespace std {

void __throw_bad_alloc() { kv::EndOutOfMemory(); }
void __throw_bad_array_new_length() { kv::EndOutOfMemory(); }
void __throw_length_error(const char*) { kv::EndOutOfMemory(); }

void __throw_bad_exception() { std::abort(); }
void __throw_bad_cast() { std::abort(); }
void __throw_bad_typeid() { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_domain_error(const char*) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_runtime_error(const char*) { std::abort(); }
void __throw_range_error(const char*) { std::abort(); }
void __throw_overflow_error(const char*) { std::abort(); }
void __throw_underflow_error(const char*) { std::abort(); }
void __throw_ios_failure(const char*) { std::abort(); }
void __throw_ios_failure(const char*, int) { std::abort(); }
void __throw_system_error(int) { std::abort(); }
void __throw_future_error(int) { std::abort(); }
void __throw_bad_function_call() { std::abort(); }

}  // namespace std
