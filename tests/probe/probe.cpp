/*
 * Drives and observes a Wine desktop from a test process, using Win32 calls for windows, taskbar
 * and tray, and shell commands run through /bin/sh for mouse, keys and pictures. Checks end in
 * Require or WaitFor, which go through Fail and throw Failure. Waits go through WaitUntil, which
 * serves this thread's messages and runs the live samplers between polls; the tray spy depends on
 * that, because its window receives requests only while this thread handles messages. Unix
 * commands report back through scratch files that are polled the same way. The failure handler,
 * the sampler list and the job for started processes are shared by the whole process.
 */
#include "probe.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace probe {

namespace {

// The function-local static is built at the first call, so a handler can be set even while other
// globals are still being initialised.
std::function<void()>& FailureHandler()
{
  static std::function<void()> handler;
  return handler;
}

}  // namespace

void OnFirstFailure(std::function<void()> handler) { FailureHandler() = std::move(handler); }

void Fail(const std::string& message)
{
  // The handler is taken out before it runs, so a Fail inside it finds none and throws at once
  // instead of recursing. That inner Failure then leaves this function in place of the one for
  // `message`.
  if (auto handler = std::exchange(FailureHandler(), nullptr))
    handler();
  throw Failure(message);
}

// The message is an ordinary argument: callers build it even when the condition holds, so whatever
// it is built from must be valid on success too.
void Require(bool condition, const std::string& message)
{
  if (!condition)
    Fail(message);
}

std::string Narrow(std::wstring_view text)
{
  if (text.empty())
    return {};
  // The first call only measures. As the length is passed explicitly, no terminator is counted:
  // L"é" gives 2, the exact size of the UTF-8 string. Empty text returns earlier because the API
  // treats a length of 0 as an error.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring Widen(std::string_view text)
{
  if (text.empty())
    return {};
  // Measures first, as Narrow does, here in UTF-16 units: the two bytes of "é" give 1, and a
  // character outside the basic plane gives 2.
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string Describe(const RECT& r)
{
  char buffer[96];
  // Four 32-bit numbers of at most 11 characters and 7 of punctuation make 51, so the buffer
  // cannot cut the text.
  std::snprintf(buffer, sizeof buffer, "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
  return buffer;
}

std::string Hex(UINT_PTR value)
{
  char buffer[32];
  // The cast makes the argument match %llx in 32-bit builds too, where UINT_PTR is narrower.
  std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
  return buffer;
}

bool operator==(const RECT& a, const RECT& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void PumpMessages()
{
  MSG msg;
  // The null window takes messages for all windows of this thread. PeekMessageW also delivers
  // messages sent from other threads, even when it then finds nothing posted and returns FALSE;
  // that is how a blocked sender gets its answer.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

namespace {

// Holds the addresses of the `sample_` members of live samplers. Sampler can be neither copied nor
// moved, so an address stays good until the destructor takes it out. There is no lock: samplers
// and waits belong on one thread.
std::vector<std::function<void()>*>& Samplers()
{
  static std::vector<std::function<void()>*> active;
  return active;
}

}  // namespace

Sampler::Sampler(std::function<void()> sample) : sample_(std::move(sample))
{
  // The first sample is taken before registering, so the state at construction is seen without
  // waiting for a poll. If it throws, nothing has been registered, and no pointer to the dead
  // object stays behind.
  sample_();
  Samplers().push_back(&sample_);
}

Sampler::~Sampler()
{
  auto& active = Samplers();
  // Removal goes by address, so samplers may end in a different order from the one they were
  // created in.
  active.erase(std::remove(active.begin(), active.end(), &sample_), active.end());
}

// Each round serves messages, samples, tests the condition and only then looks at the clock. The
// condition is therefore tested at least once, even with a zero time-out, and once more after the
// last sleep. The deadline is not checked while the condition runs, so a slow one can overrun it.
bool WaitUntil(const std::function<bool()>& condition, Millis timeout)
{
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    PumpMessages();
    // A sample must not create or destroy a Sampler: that would change the list while this loop
    // walks it.
    for (auto* sample : Samplers())
      (*sample)();
    if (condition())
      return true;
    if (Clock::now() >= deadline)
      return false;
    // With no handles to wait for, this sleeps until a message arrives or the interval ends. The
    // short interval is needed because a condition may come true without any message; with
    // samplers alive it drops from 10 ms to 1 ms.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, Samplers().empty() ? 10 : 1, QS_ALLINPUT);
  }
}

void WaitFor(const std::function<bool()>& condition, Millis timeout, const std::string& what)
{
  if (!WaitUntil(condition, timeout))
    Fail("timed out after " + std::to_string(timeout.count()) + " ms waiting for: " + what);
}

// ---- windows ------------------------------------------------------------------------------

std::vector<HWND> TopLevelWindows(DWORD pid)
{
  // EnumWindows takes a plain function pointer, so the lambda cannot capture; the process id and
  // the result list travel through LPARAM instead.
  struct Search {
    DWORD Pid;
    std::vector<HWND> Found;
  } search{pid, {}};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == s.Pid)
          s.Found.push_back(hwnd);
        // TRUE continues the enumeration; FALSE would stop it at the first window.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

std::wstring WindowText(HWND hwnd)
{
  // The zeroed buffer yields an empty string if the call fails. Longer captions are cut to 511
  // characters.
  wchar_t buffer[512] = {};
  GetWindowTextW(hwnd, buffer, 512);
  return buffer;
}

std::wstring ClassName(HWND hwnd)
{
  wchar_t buffer[256] = {};
  GetClassNameW(hwnd, buffer, 256);
  return buffer;
}

LONG_PTR Style(HWND hwnd) { return GetWindowLongPtrW(hwnd, GWL_STYLE); }

LONG_PTR ExStyle(HWND hwnd) { return GetWindowLongPtrW(hwnd, GWL_EXSTYLE); }

RECT WindowRect(HWND hwnd)
{
  // Starting from zeros, a failed call, such as for a destroyed window, returns an empty rectangle
  // instead of stray values.
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

RECT ClientRect(HWND hwnd)
{
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

bool WindowsWouldShowButton(HWND hwnd)
{
  if (!IsWindowVisible(hwnd))
    return false;
  const LONG_PTR ex = ExStyle(hwnd);
  // Tested first because it overrides the rest: an owned window or a tool window with
  // WS_EX_APPWINDOW still counts as having a button.
  if (ex & WS_EX_APPWINDOW)
    return true;
  return !(ex & WS_EX_TOOLWINDOW) && GetWindow(hwnd, GW_OWNER) == nullptr;
}

namespace {

// A 32-bit top-down picture in memory.
class Picture {
 public:
  Picture(LONG width, LONG height) : width_(width), height_(height)
  {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height puts row 0 at the top, which the indexing in At relies on. At 32 bits a
    // pixel, rows need no padding, so the width is also the row stride.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    Require(bitmap_ != nullptr, "cannot make a picture in memory");
    bits_ = static_cast<DWORD*>(bits);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Picture()
  {
    // A bitmap cannot be deleted while it is selected into a device context, so the original
    // object goes back in first.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  HDC Dc() const { return dc_; }
  DWORD At(LONG x, LONG y) const
  {
    // GDI may batch drawing calls; without the flush, the bits read directly could predate the
    // last drawing.
    GdiFlush();
    // With a width of 16, the point (3, 2) is element 2 * 16 + 3 = 35. The mask drops the top
    // byte, which carries no colour and could make equal colours compare as different.
    return bits_[std::ptrdiff_t{y} * width_ + x] & 0xFFFFFF;
  }
  void Fill(DWORD colour)
  {
    // Drawing still queued must land before the direct write, or it could paint over the fill
    // afterwards.
    GdiFlush();
    std::fill(bits_, bits_ + std::ptrdiff_t{width_} * height_, colour);
  }

 private:
  LONG width_;
  LONG height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  DWORD* bits_ = nullptr;
};

// Compares the three colour bytes separately and allows each to differ by up to 8: 0x808080
// matches 0x888888, but not 0x898080, whose one byte is 9 away. Comparing whole numbers would
// weigh the high byte far more than the low one.
bool NearlyEqual(DWORD a, DWORD b)
{
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > 8)
      return false;
  }
  return true;
}

}  // namespace

// Finds the icon's opaque pixels by drawing it on two backgrounds, then tries each position in a
// copy of the area. `name` must be a real string, not an integer resource id, because the failure
// messages built from it read its characters.
bool ScreenShowsIcon(const RECT& area, const std::wstring& exe, const wchar_t* name, SIZE size)
{
  // Loaded as data only, so none of the executable's code runs in this process.
  HMODULE image = LoadLibraryExW(exe.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  Require(image != nullptr, "cannot read the resources of " + Narrow(exe));
  // Without LR_SHARED the icon is a copy of its own: it outlives the module freed next, and has to
  // be destroyed here.
  auto icon = static_cast<HICON>(LoadImageW(image, name, IMAGE_ICON, size.cx, size.cy, 0));
  FreeLibrary(image);
  Require(icon != nullptr, "the executable has no icon resource " + Narrow(name));

  Picture onBlack(size.cx, size.cy);
  Picture onWhite(size.cx, size.cy);
  onBlack.Fill(0x000000);
  onWhite.Fill(0xFFFFFF);
  DrawIconEx(onBlack.Dc(), 0, 0, icon, size.cx, size.cy, 0, nullptr, DI_NORMAL);
  DrawIconEx(onWhite.Dc(), 0, 0, icon, size.cx, size.cy, 0, nullptr, DI_NORMAL);
  DestroyIcon(icon);
  std::vector<POINT> opaque;
  // An opaque pixel hides its background and is the same in both pictures. A fully transparent one
  // reads 0x000000 in one and 0xFFFFFF in the other, and a half-transparent one differs too, so
  // both are left out.
  for (LONG y = 0; y < size.cy; ++y)
    for (LONG x = 0; x < size.cx; ++x)
      if (onBlack.At(x, y) == onWhite.At(x, y))
        opaque.push_back({x, y});
  // With no pixels to compare, all_of would be true at the first position, and with a few a chance
  // match would be likely.
  Require(opaque.size() >= 12, "the icon resource " + Narrow(name) + " has only " +
                                   std::to_string(opaque.size()) +
                                   " opaque pixels at this size: too few to recognise it by");

  const LONG width = area.right - area.left;
  const LONG height = area.bottom - area.top;
  // An icon larger than the area cannot be in it. This comes after the resource checks, so a wrong
  // name or size fails loudly instead of reading as "not shown".
  if (width < size.cx || height < size.cy)
    return false;
  Picture screen(width, height);
  HDC desktop = GetDC(nullptr);
  BitBlt(screen.Dc(), 0, 0, width, height, desktop, area.left, area.top, SRCCOPY);
  ReleaseDC(nullptr, desktop);
  // Tries each offset at which the icon fits entirely: a 16x16 icon in a 20x18 area has 5 * 3 = 15
  // positions. all_of gives up on a position at its first differing pixel, which keeps the search
  // cheap.
  for (LONG dy = 0; dy + size.cy <= height; ++dy) {
    for (LONG dx = 0; dx + size.cx <= width; ++dx) {
      const bool match = std::all_of(opaque.begin(), opaque.end(), [&](POINT p) {
        return NearlyEqual(screen.At(dx + p.x, dy + p.y), onBlack.At(p.x, p.y));
      });
      if (match)
        return true;
    }
  }
  return false;
}

// ---- taskbar ------------------------------------------------------------------------------

HWND Taskbar()
{
  // The tray spy shares the class name: the taskbar is the one in another process.
  HWND found = nullptr;
  // Passing the last window found resumes the search behind it, so windows of this process are
  // stepped over whatever their place in the order.
  while ((found = FindWindowExW(nullptr, found, L"Shell_TrayWnd", nullptr)) != nullptr) {
    DWORD pid = 0;
    GetWindowThreadProcessId(found, &pid);
    if (pid != GetCurrentProcessId())
      return found;
  }
  Fail("no taskbar (Shell_TrayWnd) on this desktop: is the test run's Wine desktop up?");
}

bool HasTaskbarButton(HWND hwnd)
{
  HWND bar = Taskbar();
  for (HWND child = FindWindowExW(bar, nullptr, L"Button", nullptr); child != nullptr;
       child = FindWindowExW(bar, child, L"Button", nullptr)) {
    if (reinterpret_cast<HWND>(GetWindowLongPtrW(child, GWLP_ID)) == hwnd && IsWindowVisible(child))
      return true;
  }
  return false;
}

// ---- tray ---------------------------------------------------------------------------------

POINT TrayTip::Centre() const
{
  // For (100,20)-(124,44) this gives (112,32). Check Shown first: an empty rectangle also yields a
  // point, but not one on an icon.
  return {(ScreenRect.left + ScreenRect.right) / 2, (ScreenRect.top + ScreenRect.bottom) / 2};
}

namespace {

// Memory in the shell's process, where its tooltips can write what TTM_ENUMTOOLSW asks for.
class ShellBuffer {
 public:
  // The tool structure sits at the start of the block and the text from byte 1024 on, which leaves
  // 7168 bytes, or 3584 wide characters, for the text.
  static constexpr SIZE_T TextOffset = 1024;
  static constexpr SIZE_T Size = 8192;

  ShellBuffer()
  {
    DWORD pid = 0;
    GetWindowThreadProcessId(Taskbar(), &pid);
    // The three rights cover allocating and freeing, reading, and writing memory in that process.
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    Require(process_ != nullptr,
            "cannot open the shell's process (error " + std::to_string(GetLastError()) + ")");
    remote_ =
        static_cast<char*>(VirtualAllocEx(process_, nullptr, Size, MEM_COMMIT, PAGE_READWRITE));
    Require(remote_ != nullptr, "cannot allocate memory in the shell's process");
  }
  ~ShellBuffer()
  {
    VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    CloseHandle(process_);
  }
  ShellBuffer(const ShellBuffer&) = delete;
  ShellBuffer& operator=(const ShellBuffer&) = delete;

  // Fetches the first tool of a tooltip in four steps: write a request into the shell's memory,
  // clear the text area, have the tooltip fill both in, copy them back. Returns nothing if a step
  // fails or the tooltip has no tool.
  std::optional<TrayTip> Read(HWND tooltip)
  {
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    // This address is valid in the shell's process only; here it must never be dereferenced.
    info.lpszText = reinterpret_cast<LPWSTR>(remote_ + TextOffset);
    static const wchar_t zeros[(Size - TextOffset) / sizeof(wchar_t)] = {};
    // The block is reused for one tooltip after another, so the text area is cleared each time;
    // otherwise the text of the one before could show through.
    if (!WriteProcessMemory(process_, remote_, &info, sizeof info, nullptr) ||
        !WriteProcessMemory(process_, remote_ + TextOffset, zeros, sizeof zeros, nullptr))
      return std::nullopt;
    DWORD_PTR ok = 0;
    // The system does not translate pointers in this message, so lParam has to be an address in
    // the shell's own memory. The time-out keeps a hung shell from blocking the test for good;
    // `ok` is the tooltip's own answer, zero when there is no tool at index 0.
    if (!SendMessageTimeoutW(tooltip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(remote_),
                             SMTO_ABORTIFHUNG, 5000, &ok) ||
        !ok)
      return std::nullopt;
    wchar_t text[(Size - TextOffset) / sizeof(wchar_t)] = {};
    // One character less than the array holds is read, so its last zero always ends the string,
    // even if the shell filled the whole area.
    if (!ReadProcessMemory(process_, remote_, &info, sizeof info, nullptr) ||
        !ReadProcessMemory(process_, remote_ + TextOffset, text, sizeof text - sizeof(wchar_t),
                           nullptr))
      return std::nullopt;
    TrayTip tip;
    tip.Tooltip = tooltip;
    tip.Text = text;
    tip.ScreenRect = info.rect;
    // The tool's rectangle is relative to the client area of its window. MapWindowPoints treats
    // the RECT as two points and moves both to desktop coordinates; an empty rectangle is left as
    // it came.
    if (tip.Shown())
      MapWindowPoints(info.hwnd, nullptr, reinterpret_cast<POINT*>(&tip.ScreenRect), 2);
    return tip;
  }

 private:
  HANDLE process_ = nullptr;
  char* remote_ = nullptr;
};

std::vector<HWND> TrayTooltips()
{
  HWND bar = Taskbar();
  std::vector<HWND> found;
  for (HWND tip = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); tip != nullptr;
       tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) {
    // Other programs have top-level tooltips of this class too; ownership by the taskbar tells the
    // tray's apart.
    if (GetWindow(tip, GW_OWNER) == bar)
      found.push_back(tip);
  }
  return found;
}

}  // namespace

std::vector<TrayTip> TrayTips()
{
  // One remote block serves all the tooltips; one that cannot be read is left out and does not
  // fail the call.
  ShellBuffer buffer;
  std::vector<TrayTip> tips;
  for (HWND tooltip : TrayTooltips()) {
    if (auto tip = buffer.Read(tooltip))
      tips.push_back(*tip);
  }
  return tips;
}

std::optional<TrayTip> TrayTipOf(HWND tooltip)
{
  ShellBuffer buffer;
  return buffer.Read(tooltip);
}

bool TrayHolds(const TrayIconId& icon)
{
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = icon.Window;
  data.uID = icon.Id;
  data.uFlags = 0;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// Window and id together name the icon. The result is false when the request is not carried out,
// as for an icon the tray does not hold.
bool RemoveTrayIcon(const TrayIconId& icon)
{
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = icon.Window;
  data.uID = icon.Id;
  return Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
}

// ---- tray spy -----------------------------------------------------------------------------

namespace {

// The head of what Wine's Shell_NotifyIconW sends to the tray in its WM_COPYDATA.
struct WineNotifyData {
  LONG Window;
  UINT Id;
  UINT Flags;
  UINT CallbackMessage;
  WCHAR Tip[128];
  DWORD State;
  DWORD StateMask;
  WCHAR Info[256];
  UINT Version;  // shares its place with the balloon's time-out
};

}  // namespace

TraySpy::TraySpy()
{
  // Found before the spy window exists, so a desktop without a taskbar fails with nothing to undo.
  // Requests are passed on to this handle.
  shell_ = Taskbar();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Procedure;
  wc.hInstance = instance;
  wc.lpszClassName = L"Shell_TrayWnd";
  RegisterClassW(&wc);  // fails harmlessly when a spy of this process registered it before
  window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0,
                            0, 0, nullptr, nullptr, instance, nullptr);
  Require(window_ != nullptr, "cannot create the tray spy window");
  // Messages that arrive during CreateWindowExW come before this pointer is set; Procedure sees
  // null and leaves them to DefWindowProcW.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  EnsureFirst();
}

void TraySpy::EnsureFirst()
{
  // FindWindowW goes through top-level windows from the top of the stacking order, so being raised
  // above the shell's window is what makes the spy the first match. Being topmost alone does not
  // settle it, hence the check.
  SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Require(FindWindowW(L"Shell_TrayWnd", nullptr) == window_,
          "the tray spy is not the first Shell_TrayWnd: tray requests would bypass it");
}

TraySpy::~TraySpy() { DestroyWindow(window_); }

LRESULT CALLBACK TraySpy::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
  auto* self = reinterpret_cast<TraySpy*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message != WM_COPYDATA || self == nullptr)
    return DefWindowProcW(hwnd, message, wParam, lParam);
  try {
    return self->Record(wParam, lParam);
  } catch (...) {
    // Unrecorded, the request still reaches the shell; a case that needed it fails by itself.
    return SendMessageW(self->shell_, WM_COPYDATA, wParam, lParam);
  }
}

// Notes the request, then answers it according to `answer_`. It runs inside the sender's blocked
// call, and the data behind lParam is valid only until it returns, so what is kept is copied.
LRESULT TraySpy::Record(WPARAM wParam, LPARAM lParam)
{
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  Request request{};
  request.Message = static_cast<DWORD>(data->dwData);
  request.Window = reinterpret_cast<HWND>(wParam);
  request.At = Clock::now();
  // A shorter payload is still recorded and passed on, with its id, flags, callback message and
  // version left at zero.
  if (data->cbData >= sizeof(WineNotifyData)) {
    const auto* head = static_cast<const WineNotifyData*>(data->lpData);
    request.Id = head->Id;
    request.Flags = head->Flags;
    request.CallbackMessage = head->CallbackMessage;
    request.Version = head->Version;
  }
  // The sender waits for this answer, so what it shows now is what it showed when asking.
  DWORD pid = 0;
  GetWindowThreadProcessId(request.Window, &pid);
  for (HWND window : TopLevelWindows(pid))
    request.SenderShowedWindow = request.SenderShowedWindow || IsWindowVisible(window) != FALSE;
  // The entry goes in before the request is forwarded, so Requests and Last already show it while
  // the shell is working on it.
  const size_t index = requests_.size();
  requests_.push_back(request);
  // The test's own requests (asking whether the tray holds an icon) get the shell's answer: they
  // name the program's window, but come from this thread, not sent from another.
  const bool adds =
      (request.Message == NIM_ADD || request.Message == NIM_MODIFY) && InSendMessage() != FALSE;
  if (adds && answer_ == Answer::Refuse) {
    requests_[index].Answered = Clock::now();
    return FALSE;
  }
  LRESULT answer = SendMessageW(shell_, WM_COPYDATA, wParam, lParam);
  // By index: handlers of messages sent meanwhile may have added requests.
  requests_[index].Answered = Clock::now();
  // The handler gets the local copy, not the list entry, so its reference holds even if new
  // requests make the vector reallocate meanwhile.
  if (afterEach_)
    afterEach_(request);
  if (adds && answer_ == Answer::TimeOut)
    answer = FALSE;
  return answer;
}

// Searches from the newest back and returns a copy, which stays valid when later requests make the
// list grow.
std::optional<TraySpy::Request> TraySpy::Last(DWORD message, HWND window) const
{
  for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
    if (it->Message == message && (window == nullptr || it->Window == window))
      return *it;
  }
  return std::nullopt;
}

// ---- X input and screenshots --------------------------------------------------------------

namespace {

std::string Environment(const char* name)
{
  char buffer[1024] = {};
  // On success the result is the length without the terminator; if the buffer is too small, it is
  // the size needed. A value of 1023 characters is accepted, while one of 1024 returns 1025 and is
  // treated as unset.
  const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

bool FileExists(const std::wstring& path)
{
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::wstring WindowsPath(const std::string& unixPath)
{
  // Only absolute Unix paths are mapped: "/tmp/a" becomes "Z:\tmp\a". Others are just widened,
  // with their slashes kept.
  if (unixPath.empty() || unixPath.front() != '/')
    return Widen(unixPath);
  std::wstring path = L"Z:" + Widen(unixPath);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// For process 42 with no session folder set, "click.span" becomes "/tmp/notifier-42-click.span".
std::string UnixScratch(const std::string& name)
{
  const std::string folder = Environment("NOTIFIER_SCRATCH");
  return (folder.empty() ? std::string("/tmp") : folder) + "/notifier-" +
         std::to_string(GetCurrentProcessId()) + "-" + name;
}

// The script is placed between double quotes on the command line, so it must not contain any
// itself. Nor may it call `exit`, which would skip writing the status and leave the wait to time
// out. The result is the status of the script's last command, or -1 if the file cannot be read.
int RunUnix(const std::string& script, Millis timeout)
{
  // Each call has its own status file, so a call made while another is still waiting cannot take
  // the other's result.
  static unsigned counter = 0;
  const std::string status = UnixScratch(std::to_string(++counter) + ".status");
  const std::wstring statusFile = WindowsPath(status);
  // A file left by an earlier process with the same id would look like this command's result.
  DeleteFileW(statusFile.c_str());
  // The status is written under another name and renamed, so that it is complete once seen.
  std::wstring command = Widen("/bin/sh -c \"" + script + "; echo $? >" + status + ".part; mv " +
                               status + ".part " + status + "\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
  // constant.
  Require(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &info),
          "cannot start /bin/sh for: " + script);
  if (info.hProcess)
    CloseHandle(info.hProcess);
  if (info.hThread)
    CloseHandle(info.hThread);
  // Waiting this way keeps messages served while the command runs. A time-out fails the test but
  // does not stop the command.
  WaitFor([&] { return FileExists(statusFile); }, timeout, "Unix command to finish: " + script);
  int result = -1;
  if (FILE* file = _wfopen(statusFile.c_str(), L"r")) {
    if (std::fscanf(file, "%d", &result) != 1)
      result = -1;
    std::fclose(file);
  }
  DeleteFileW(statusFile.c_str());
  return result;
}

XInput::XInput()
{
  const std::string x = Environment("NOTIFIER_DESKTOP_X");
  const std::string y = Environment("NOTIFIER_DESKTOP_Y");
  Require(
      !x.empty() && !y.empty() && !Environment("DISPLAY").empty(),
      "the Wine session's environment (DISPLAY, NOTIFIER_DESKTOP_X/Y) is missing: run through the "
      "test run's emulator");
  origin_ = {std::stoi(x), std::stoi(y)};
}

void XInput::AwaitClickGap()
{
  // Two clicks within the double-click time at one place make a double click.
  const auto earliest = lastClick_ + Millis(GetDoubleClickTime()) + 150ms;
  // The condition is tested before the first sleep, so nothing is lost when the gap has already
  // passed. With a double-click time of 500 ms, the next click comes at least 650 ms after the
  // last.
  WaitUntil([&] { return Clock::now() >= earliest; }, 5s);
}

void XInput::Click(POINT desktop, Button button, int count)
{
  AwaitClickGap();
  // The clock is read before the clicks and after a query the server answers only once it has
  // handled them: every click's time stamp lies between the two readings. The query asks about
  // the screen, not the window under the pointer, which the click may have closed.
  const std::string span = UnixScratch("click.span");
  char script[320];
  // date gives nanoseconds, so a difference of 163400000 becomes 163 ms. The commands are joined
  // by &&, so the span file is written only if the earlier steps succeed. Button's values are
  // passed on as X button numbers.
  std::snprintf(script, sizeof script,
                "s=$(date +%%s%%N) && xdotool mousemove %ld %ld click --repeat %d --delay 150 %d "
                "getdisplaygeometry >/dev/null && echo $(( ($(date +%%s%%N) - s) / 1000000 )) >%s",
                origin_.x + desktop.x, origin_.y + desktop.y, count, static_cast<int>(button),
                span.c_str());
  Require(RunUnix(script) == 0, std::string("xdotool failed: ") + script);
  // Read after the command has ended, so it is later than the real click and the next gap errs on
  // the long side.
  lastClick_ = Clock::now();
  long long milliseconds = -1;
  const std::wstring spanFile = WindowsPath(span);
  if (FILE* file = _wfopen(spanFile.c_str(), L"r")) {
    if (std::fscanf(file, "%lld", &milliseconds) != 1)
      milliseconds = -1;
    std::fclose(file);
  }
  DeleteFileW(spanFile.c_str());
  Require(milliseconds >= 0, "the clicks' time was not measured: " + std::string(script));
  lastClickSpan_ = Millis(milliseconds);
}

void XInput::Key(const std::string& keys)
{
  // The keys enter the shell line as they are, so spaces separate several keys to be typed in
  // turn.
  Require(RunUnix("xdotool key --delay 50 " + keys) == 0, "xdotool failed to type " + keys);
}

void XInput::Move(POINT desktop)
{
  char script[96];
  std::snprintf(script, sizeof script, "xdotool mousemove %ld %ld", origin_.x + desktop.x,
                origin_.y + desktop.y);
  Require(RunUnix(script) == 0, std::string("xdotool failed: ") + script);
}

bool Screenshot(const std::string& unixPath)
{
  return RunUnix("import -window root " + unixPath) == 0;
}

bool Screenshot(const std::string& unixPath, const RECT& screenArea)
{
  char crop[80];
  // The area (10,20)-(110,70) becomes "-crop 100x50+10+20 +repage".
  std::snprintf(crop, sizeof crop, "-crop %ldx%ld+%ld+%ld +repage",
                screenArea.right - screenArea.left, screenArea.bottom - screenArea.top,
                screenArea.left, screenArea.top);
  // No metadata (no time stamps), so that an unchanged picture stays the same file.
  const std::string shoot =
      "import -window root " + std::string(crop) + " -strip -define png:exclude-chunks=date,time ";
  // The desktop paints what just changed a little later: the picture is kept once two taken one
  // after the other are the same.
  const std::string next = unixPath + ".next.png";
  if (RunUnix(shoot + unixPath) != 0)
    return false;
  // Each poll takes a new picture. If it equals the kept one, it is deleted and the command
  // succeeds; if not, it replaces the kept one, and `false` makes the command fail so that the
  // polling goes on. After a time-out, `unixPath` still holds a picture.
  return WaitUntil(
      [&] {
        return RunUnix(shoot + next + " && if cmp -s " + next + " " + unixPath + "; then rm -f " +
                       next + "; else mv -f " + next + " " + unixPath + " && false; fi") == 0;
      },
      10s);
}

// ---- processes ----------------------------------------------------------------------------

namespace {

HANDLE KillOnCloseJob()
{
  // One job serves all started processes. Its handle is deliberately left open: the system closes
  // it when this process ends, even in a crash, and that ends the members. If the job cannot be
  // created, null is returned and the processes start without this protection.
  static HANDLE job = [] {
    HANDLE created = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (created)
      SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return created;
  }();
  return job;
}

}  // namespace

Process::Process(const std::wstring& exe, const StartOptions& options)
{
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The show state and the position are ignored by the system unless their flag is set, so the
  // flag and the value are set together.
  if (options.ShowState) {
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = *options.ShowState;
  }
  if (options.Position) {
    startup.dwFlags |= STARTF_USEPOSITION;
    startup.dwX = static_cast<DWORD>(options.Position->x);
    startup.dwY = static_cast<DWORD>(options.Position->y);
  }
  // The quotes keep a path with spaces together as the program's first argument.
  std::wstring commandLine = L"\"" + exe + L"\"";
  PROCESS_INFORMATION info{};
  Require(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                         nullptr, nullptr, &startup, &info),
          "cannot start " + Narrow(exe) + " (error " + std::to_string(GetLastError()) + ")");
  // The process was created suspended so that it joins the job before running any code; a child it
  // starts then belongs to the job as well.
  AssignProcessToJobObject(KillOnCloseJob(), info.hProcess);
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  // The open handle is kept until the destructor: it gives access to the exit status and keeps the
  // system from reusing the process id.
  process_ = info.hProcess;
  pid_ = info.dwProcessId;
}

Process::~Process()
{
  // Kill needs the handle, so it comes before closing it.
  Kill();
  CloseHandle(process_);
}

// A zero time-out only asks: the handle is signalled once the process has ended, so WAIT_TIMEOUT
// means that it still runs.
bool Process::Running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> Process::WaitExit(Millis timeout)
{
  // Waits through WaitUntil, because a program that is shutting down may still send tray requests
  // to the spy and would block if this thread did not answer.
  if (!WaitUntil([&] { return !Running(); }, timeout))
    return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

void Process::Kill()
{
  // A process that has already ended is left alone and keeps its own exit status; a killed one
  // reports 255. Termination is asynchronous, so up to 10 s are allowed for it, during which
  // messages are not served.
  if (Running()) {
    TerminateProcess(process_, 255);
    WaitForSingleObject(process_, 10000);
  }
}

}  // namespace probe
