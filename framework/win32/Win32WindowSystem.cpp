// The window system on Win32.
#include "Win32WindowSystem.h"

#include <shellapi.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "Win32Error.h"

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");
static_assert(msg::Close == WM_CLOSE && msg::SysCommand == WM_SYSCOMMAND &&
              msg::LButtonDown == WM_LBUTTONDOWN && msg::LButtonUp == WM_LBUTTONUP &&
              msg::LButtonDblClk == WM_LBUTTONDBLCLK &&
              msg::QueryEndSession == WM_QUERYENDSESSION && msg::EndSession == WM_ENDSESSION);
static_assert(sc::Minimize == SC_MINIMIZE && sc::Default == SC_DEFAULT);
static_assert(msg::WindowPosChanged == WM_WINDOWPOSCHANGED &&
              msg::EnterSizeMove == WM_ENTERSIZEMOVE);
static_assert(msg::ContextMenu == WM_CONTEXTMENU && nin::Select == NIN_SELECT &&
              nin::KeySelect == NIN_KEYSELECT && msg::Timer == WM_TIMER);
static_assert(sizeof(NOTIFYICONDATAW::szTip) / sizeof(wchar_t) == MaxTrayTipLength + 1,
              "the tooltip the core cuts fits the shell's buffer with its terminator");

const wchar_t* Wide(const std::u16string& text)
{
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// An icon this program loaded, destroyed with its owner.
class OwnedIcon {
 public:
  explicit OwnedIcon(HICON icon) noexcept : icon_(icon) {}
  ~OwnedIcon()
  {
    if (icon_)
      DestroyIcon(icon_);
  }
  OwnedIcon(OwnedIcon&& other) noexcept : icon_(std::exchange(other.icon_, nullptr)) {}
  OwnedIcon& operator=(OwnedIcon&&) = delete;
  OwnedIcon(const OwnedIcon&) = delete;
  OwnedIcon& operator=(const OwnedIcon&) = delete;
  HICON Get() const noexcept { return icon_; }

 private:
  HICON icon_;
};

// Not shared (LR_SHARED): a shared icon comes back at the size of its first load, whatever
// size a later load asks for.
OwnedIcon ApplicationIcon(int metricX, int metricY)
{
  const auto icon =
      static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                    GetSystemMetrics(metricX), GetSystemMetrics(metricY), 0));
  // Without it the tray would show an empty place the user cannot recognise.
  if (!icon)
    ThrowLastError("LoadImageW(MAINICON)");
  return OwnedIcon(icon);
}

TRect FromRECT(const RECT& r) noexcept { return {r.left, r.top, r.right, r.bottom}; }
RECT ToRECT(const TRect& r) noexcept { return {r.Left, r.Top, r.Right, r.Bottom}; }

// Windows Vista's report of a title bar's parts; the headers declare it only for Vista's builds.
constexpr UINT GetTitleBarInfoEx = 0x033F;  // WM_GETTITLEBARINFOEX
struct TitleBarInfoEx {
  DWORD cbSize;
  RECT rcTitleBar;
  DWORD rgstate[CCHILDREN_TITLEBAR + 1];
  RECT rgrect[CCHILDREN_TITLEBAR + 1];
};

// The coordinates a system keeps restored frames in, measured rather than assumed: Windows
// leaves out a taskbar along the top or left edge of the frame's monitor (workspace
// coordinates), Wine does not. A hidden window with no caption to show, placed at `frame`,
// reads its own restored frame back.
TPoint MeasurePlacementOffset(HWND owner, const TRect& frame) noexcept
{
  const HWND probe = CreateWindowExW(
      0, L"STATIC", L"", WS_POPUP, frame.Left, frame.Top, std::max(frame.Right - frame.Left, 1),
      std::max(frame.Bottom - frame.Top, 1), owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!probe)
    return {};
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  RECT screen{};
  TPoint offset;
  if (GetWindowPlacement(probe, &placement) && GetWindowRect(probe, &screen))
    offset = {screen.left - placement.rcNormalPosition.left,
              screen.top - placement.rcNormalPosition.top};
  DestroyWindow(probe);
  return offset;
}

// Fills the places WorkAreas made for the monitors, as many as there are room for.
struct WorkAreaList {
  TRect* Next;
  TRect* End;
};

BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas) noexcept
{
  auto& list = *reinterpret_cast<WorkAreaList*>(areas);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (list.Next != list.End && GetMonitorInfoW(monitor, &info))
    *list.Next++ = FromRECT(info.rcWork);
  return TRUE;
}

class Win32FormWindow final : public FormWindow {
 public:
  Win32FormWindow(const WindowSettings& settings, MessageTarget& form, ExceptionSink& sink)
      : icon_(ApplicationIcon(SM_CXICON, SM_CYICON)),
        smallIcon_(ApplicationIcon(SM_CXSMICON, SM_CYSMICON)),
        window_(settings, form, sink)
  {
    SendMessageW(window_.Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.Get()));
    SendMessageW(window_.Handle(), WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(smallIcon_.Get()));
  }

  void Show(ShowCommand command) override
  {
    ShowWindow(window_.Handle(), [command] {
      switch (command) {
        case ShowCommand::Hide: return SW_HIDE;
        case ShowCommand::Show: return SW_SHOW;
        case ShowCommand::ShowNoActivate: return SW_SHOWNA;
        case ShowCommand::Maximize: return SW_SHOWMAXIMIZED;
        case ShowCommand::MinimizeNoActivate: return SW_SHOWMINNOACTIVE;
      }
      return SW_SHOW;
    }());
  }

  bool Visible() const noexcept override { return IsWindowVisible(window_.Handle()) != FALSE; }

  // Moving the window is a courtesy to the user: if the system will not say or do it, the window
  // still shows.
  WindowPlace Place() const noexcept override
  {
    const WINDOWPLACEMENT placement = Placement();
    WindowPlace place;
    const RECT border = Border();
    place.TitleTop = border.bottom;
    place.TitleBottom = -border.top;
    place.Minimized = placement.showCmd == SW_SHOWMINIMIZED;
    place.Maximized = placement.showCmd == SW_SHOWMAXIMIZED;
    place.Frame = FromRECT(Frame());
    place.Normal = FromRECT(placement.rcNormalPosition);
    place.ButtonsWidth = ButtonsWidth(border);
    return place;
  }

  TPoint PlacementOffset(const TRect& frame) const noexcept override
  {
    return MeasurePlacementOffset(window_.Handle(), frame);
  }

  void Move(const TRect& normal, const TRect* maximizeIn) noexcept override
  {
    const HWND hwnd = window_.Handle();
    WINDOWPLACEMENT placement = Placement();
    const bool maximized = placement.showCmd == SW_SHOWMAXIMIZED;
    const RECT frame = Frame();
    placement.rcNormalPosition = ToRECT(normal);
    placement.flags &= ~static_cast<UINT>(WPF_SETMINPOSITION);
    // Leaves the window as it is seen: hidden, minimized on its button, or shown as it stands.
    placement.showCmd = !IsWindowVisible(hwnd)                  ? SW_HIDE
                        : placement.showCmd == SW_SHOWMINIMIZED ? SW_SHOWMINNOACTIVE
                                                                : SW_SHOWNA;
    SetWindowPlacement(hwnd, &placement);
    if (!maximized)
      return;
    // Wine moves a maximized window to its maximized position: it is put back, or where it is
    // to be maximized, its borders just outside that work area.
    RECT target = frame;
    if (maximizeIn) {
      const RECT border = Border();
      target = {maximizeIn->Left + border.left, maximizeIn->Top - border.bottom,
                maximizeIn->Right + border.right, maximizeIn->Bottom + border.bottom};
    }
    const RECT now = Frame();
    if (!EqualRect(&target, &now))
      SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left,
                   target.bottom - target.top, SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
  }

  void DefaultHandler(TMessage& message) override { window_.DefaultHandler(message); }
  void Unhook() noexcept override { window_.Unhook(); }

 private:
  // How far the frame reaches beyond the client area on each side (left and top negative).
  RECT Border() const noexcept
  {
    const HWND hwnd = window_.Handle();
    RECT border{};
    AdjustWindowRectEx(&border, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    return border;
  }

  RECT Frame() const noexcept
  {
    RECT frame{};
    GetWindowRect(window_.Handle(), &frame);
    return frame;
  }

  // As Windows Vista and later report the buttons, else as wide as the system draws each.
  int ButtonsWidth(const RECT& border) const noexcept
  {
    const HWND hwnd = window_.Handle();
    TitleBarInfoEx info{};
    info.cbSize = sizeof info;
    SendMessageW(hwnd, GetTitleBarInfoEx, 0, reinterpret_cast<LPARAM>(&info));
    const RECT frame = Frame();
    LONG left = frame.right;
    for (int part = 2; part <= CCHILDREN_TITLEBAR; ++part)  // minimize, maximize, help, close
      if (!(info.rgstate[part] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)) &&
          info.rgrect[part].right > info.rgrect[part].left)
        left = std::min(left, info.rgrect[part].left);
    if (left < frame.right && left > frame.left)
      return static_cast<int>(frame.right - left);
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    if (!(style & WS_SYSMENU))
      return 0;
    const int buttons = style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX) ? 3 : 1;
    return buttons * GetSystemMetrics(SM_CXSIZE) + border.right;
  }

  WINDOWPLACEMENT Placement() const noexcept
  {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(window_.Handle(), &placement);
    return placement;
  }

  // Before the window, which uses them until it is gone.
  OwnedIcon icon_;
  OwnedIcon smallIcon_;
  NativeWindow window_;
};

// A program run above the shell's integrity level hears nothing the shell sends unless its window
// lets the message through: Windows 7 lets one window choose, Vista only the whole process, and
// older systems filter nothing. Neither function may be imported: the program starts on Windows
// XP. A failure leaves things as they were.
void LetThroughFromTheShell(HWND window, UINT message) noexcept
{
  constexpr DWORD Allow = 1;  // MSGFLT_ALLOW for the window, MSGFLT_ADD for the process
  using PerWindow = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
  using PerProcess = BOOL(WINAPI*)(UINT, DWORD);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32)
    return;
  // Through a pointer to a function without parameters, the one cast that keeps its address.
  using Function = void (*)();
  if (const FARPROC perWindow = GetProcAddress(user32, "ChangeWindowMessageFilterEx"))
    reinterpret_cast<PerWindow>(reinterpret_cast<Function>(perWindow))(window, message, Allow,
                                                                       nullptr);
  else if (const FARPROC perProcess = GetProcAddress(user32, "ChangeWindowMessageFilter"))
    reinterpret_cast<PerProcess>(reinterpret_cast<Function>(perProcess))(message, Allow);
}

// The tray entry: its NOTIFYICONDATAW and the hidden top-level window the shell talks to. A
// message-only window would never hear the shell's "TaskbarCreated" broadcast.
class Win32NotifyIcon final : public NotifyIcon {
 public:
  static constexpr UINT Callback = WM_APP + 1;

  Win32NotifyIcon(MessageTarget& icon, ExceptionSink& sink, UINT taskbarCreated)
      : icon_(ApplicationIcon(SM_CXSMICON, SM_CYSMICON)),
        window_({.ClassName = L"TTrayIconWindow", .Style = WS_POPUP, .X = 0}, icon, sink),
        taskbarCreated_(taskbarCreated)
  {
    LetThroughFromTheShell(window_.Handle(), taskbarCreated_);
    // The size Windows 2000 and XP know; nothing here uses the later fields.
    data_.cbSize = NOTIFYICONDATAW_V2_SIZE;
    data_.hWnd = window_.Handle();
    data_.uID = 1;
    data_.uCallbackMessage = Callback;
    data_.hIcon = icon_.Get();
    // Version 3, known since Windows 2000, brings keyboard activation and leaves the callback's
    // parameters as they were; version 4 would need a flag Windows XP lacks to keep the tooltip.
    data_.uVersion = NOTIFYICON_VERSION;
  }
  // The timer goes before its window.
  ~Win32NotifyIcon() override { StopTimer(); }
  Win32NotifyIcon(const Win32NotifyIcon&) = delete;
  Win32NotifyIcon& operator=(const Win32NotifyIcon&) = delete;

  std::uint32_t CallbackMessage() const noexcept override { return Callback; }
  std::uint32_t TaskbarCreatedMessage() const noexcept override { return taskbarCreated_; }

  bool Add(std::u16string_view tip) override
  {
    data_.uFlags = NIF_MESSAGE | NIF_ICON;
    std::fill(std::begin(data_.szTip), std::end(data_.szTip), L'\0');
    if (!tip.empty()) {
      data_.uFlags |= NIF_TIP;
      // Cut already (TrayTip); bounded all the same, the buffer keeps its terminator.
      std::copy_n(tip.begin(), std::min(tip.size(), MaxTrayTipLength), data_.szTip);
    }
    return PutIntoTray(Shell_NotifyIconW, data_);
  }

  void Remove() noexcept override { Shell_NotifyIconW(NIM_DELETE, &data_); }

  bool StartTimer(std::uint32_t milliseconds) noexcept override
  {
    return SetTimer(window_.Handle(), TimerId, milliseconds, nullptr) != 0;
  }
  void StopTimer() noexcept override
  {
    if (window_.Handle())
      KillTimer(window_.Handle(), TimerId);
  }

  void Unhook() noexcept override { window_.Unhook(); }

 private:
  OwnedIcon icon_;  // the shell keeps a copy of its own
  NativeWindow window_;
  UINT taskbarCreated_;
  NOTIFYICONDATAW data_{};
};

}  // namespace

bool PutIntoTray(NotifyIconCall notify, NOTIFYICONDATAW& data) noexcept
{
  // An icon the shell still holds is updated rather than left stale.
  SetLastError(ERROR_SUCCESS);
  if (!notify(NIM_ADD, &data) && (GetLastError() == ERROR_TIMEOUT || !notify(NIM_MODIFY, &data)))
    return false;
  // Each shell forgets the version with the icon. A shell that knows no versions keeps sending
  // mouse messages only, which still make clicks.
  notify(NIM_SETVERSION, &data);
  return true;
}

Win32WindowSystem::Win32WindowSystem() noexcept = default;

Win32WindowSystem::~Win32WindowSystem() = default;

std::u16string Win32WindowSystem::ModulePath()
{
  // The whole path, however long: a cut one would give a wrong file name.
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()), size);
    if (length == 0)
      ThrowLastError("GetModuleFileNameW");
    if (length < size) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::u16string Win32WindowSystem::LowerCase(std::u16string_view text)
{
  std::u16string lower(text);
  if (!lower.empty())
    CharLowerBuffW(reinterpret_cast<wchar_t*>(lower.data()), static_cast<DWORD>(lower.size()));
  return lower;
}

std::string Win32WindowSystem::Resource(std::u16string_view name)
{
  const std::u16string key(name);
  HRSRC found = FindResourceW(nullptr, Wide(key), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!found)
    ThrowLastError("FindResourceW");
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes)
    ThrowLastError("LoadResource");
  return std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, found));
}

int Win32WindowSystem::ScreenDpi()
{
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

std::vector<TRect> Win32WindowSystem::WorkAreas()
{
  std::vector<TRect> areas(static_cast<std::size_t>(std::max(GetSystemMetrics(SM_CMONITORS), 1)));
  WorkAreaList list{areas.data(), areas.data() + areas.size()};
  EnumDisplayMonitors(nullptr, nullptr, AddWorkArea, reinterpret_cast<LPARAM>(&list));
  areas.erase(areas.begin() + (list.Next - areas.data()), areas.end());
  return areas;
}

ShowCommand Win32WindowSystem::StartupShowCommand()
{
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  if (!(startup.dwFlags & STARTF_USESHOWWINDOW))
    return ShowCommand::Show;
  switch (startup.wShowWindow) {
    case SW_SHOWMAXIMIZED: return ShowCommand::Maximize;
    // Minimized on the taskbar, without passing any minimize handler.
    case SW_SHOWMINNOACTIVE: return ShowCommand::MinimizeNoActivate;
    default: return ShowCommand::Show;
  }
}

std::uint32_t Win32WindowSystem::TickCount() { return GetTickCount(); }

std::uint32_t Win32WindowSystem::DoubleClickTime() { return GetDoubleClickTime(); }

void Win32WindowSystem::CreateApplicationWindow()
{
  RegisterWindowClass(L"TApplication");
  // Hidden, with empty text and the tool-window style, so it never shows a taskbar button.
  applicationWindow_ = std::make_unique<NativeWindow>(
      WindowSettings{
          .ClassName = L"TApplication", .Style = WS_POPUP, .ExStyle = WS_EX_TOOLWINDOW, .X = 0},
      applicationMessages_, *this);
}

std::unique_ptr<FormWindow> Win32WindowSystem::CreateFormWindow(MessageTarget& form,
                                                                const FormWindowParams& params)
{
  const std::u16string className = params.ClassName;
  RegisterWindowClass(Wide(className), GetSysColorBrush(params.BackgroundColor));

  const DWORD style = WS_OVERLAPPEDWINDOW;
  const DWORD exStyle = params.AppWindow ? WS_EX_APPWINDOW : 0;
  RECT frame{0, 0, params.ClientWidth, params.ClientHeight};
  if (!AdjustWindowRectEx(&frame, style, FALSE, exStyle))
    ThrowLastError("AdjustWindowRectEx");
  const HWND owner =
      params.AppWindow || !applicationWindow_ ? nullptr : applicationWindow_->Handle();
  return std::make_unique<Win32FormWindow>(WindowSettings{.ClassName = Wide(className),
                                                          .Title = Wide(params.Caption),
                                                          .Style = style,
                                                          .ExStyle = exStyle,
                                                          .Width = frame.right - frame.left,
                                                          .Height = frame.bottom - frame.top,
                                                          .Owner = owner},
                                           form, *this);
}

std::unique_ptr<NotifyIcon> Win32WindowSystem::CreateNotifyIcon(MessageTarget& icon)
{
  if (!taskbarCreated_) {
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    if (!taskbarCreated_)
      ThrowLastError("RegisterWindowMessageW");
    RegisterWindowClass(L"TTrayIconWindow");
  }
  return std::make_unique<Win32NotifyIcon>(icon, *this, taskbarCreated_);
}

void Win32WindowSystem::RunMessageLoop(ExceptionHandler& handler)
{
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0)
      return;
    if (got == -1)
      ThrowLastError("GetMessageW");
    TranslateMessage(&message);
    DispatchMessageW(&message);
    while (!pending_.empty()) {
      const std::exception_ptr exception = pending_.front();
      pending_.erase(pending_.begin());
      handler.HandleException(exception);
    }
  }
}

void Win32WindowSystem::Terminate() { PostQuitMessage(0); }

void Win32WindowSystem::ShowError(std::u16string_view caption, std::u16string_view text)
{
  const std::u16string captionText(caption), bodyText(text);
  MessageBoxW(nullptr, Wide(bodyText), Wide(captionText), MB_OK | MB_ICONERROR);
}

void Win32WindowSystem::ReportLater(std::exception_ptr exception) noexcept
{
  try {
    pending_.push_back(std::move(exception));
  } catch (...) {
    return;  // out of memory: the exception is lost, the program goes on
  }
  // Sent messages (the tray's among them) are handled inside GetMessageW: wake the loop so the
  // report does not wait for the next posted message.
  PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
}
