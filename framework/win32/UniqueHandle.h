// A handle this layer owns and the call that gives it back: move-only, released once.
#pragma once
#include <windows.h>

#include <utility>

template <typename Handle, typename Release>
class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  explicit UniqueHandle(Handle handle) noexcept : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, Handle{})) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept
  {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, Handle{});
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Handle Get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != Handle{}; }
  // For a call that hands a new handle back through a pointer: what was held goes first.
  Handle* Receive() noexcept
  {
    Reset();
    return &handle_;
  }

 private:
  void Reset() noexcept
  {
    if (handle_ != Handle{})
      Release{}(handle_);
    handle_ = Handle{};
  }

  Handle handle_{};
};

struct DestroyIconCall {
  void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
};
// Only for icons this program made: a shared one (LR_SHARED) is borrowed, never destroyed.
using UniqueIcon = UniqueHandle<HICON, DestroyIconCall>;

struct ReleaseScreenDcCall {
  void operator()(HDC dc) const noexcept { ReleaseDC(nullptr, dc); }
};
// The whole screen's device context (GetDC of no window).
using UniqueScreenDc = UniqueHandle<HDC, ReleaseScreenDcCall>;

struct LocalFreeCall {
  void operator()(void* memory) const noexcept { LocalFree(memory); }
};
// Memory a system call allocated for its caller (FORMAT_MESSAGE_ALLOCATE_BUFFER).
template <typename T>
using UniqueLocal = UniqueHandle<T*, LocalFreeCall>;
