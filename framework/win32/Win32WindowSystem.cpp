// The window system on Win32.
#include "Win32WindowSystem.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Rects.h"
#include "UniqueHandle.h"
#include "Win32Error.h"
#include "Win32FormWindow.h"
#include "Win32NotifyIcon.h"

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");
static_assert(msg::Destroy == WM_DESTROY && msg::Close == WM_CLOSE &&
              msg::SysCommand == WM_SYSCOMMAND && msg::LButtonDown == WM_LBUTTONDOWN &&
              msg::LButtonUp == WM_LBUTTONUP && msg::LButtonDblClk == WM_LBUTTONDBLCLK &&
              msg::QueryEndSession == WM_QUERYENDSESSION && msg::EndSession == WM_ENDSESSION);
static_assert(sc::Minimize == SC_MINIMIZE && sc::Default == SC_DEFAULT);

const wchar_t* Wide(const std::u16string& text)
{
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

Win32WindowSystem::Win32WindowSystem(Monitors::Reader readMonitors) noexcept
    : monitors_(readMonitors)
{
}

bool Win32WindowSystem::ApplicationMessages::Dispatch(TMessage& message)
{
  if (message.Msg == WM_DISPLAYCHANGE || message.Msg == WM_SETTINGCHANGE)
    monitors_.Changed();
  return false;
}

Win32WindowSystem::~Win32WindowSystem() = default;

std::u16string ReadModulePath(ModuleFileNameCall call)
{
  // The whole path, however long: a cut one would give a wrong file name. A path that fills the
  // buffer may have been cut (Windows XP does not even end it), so it is read again, larger.
  std::u16string path(MAX_PATH, u'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = call(nullptr, reinterpret_cast<wchar_t*>(path.data()), size);
    if (length == 0)
      ThrowLastError("GetModuleFileNameW");
    if (length < size) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::u16string Win32WindowSystem::ModulePath() { return ReadModulePath(GetModuleFileNameW); }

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
  if (!loaded)
    ThrowLastError("LoadResource");
  // LockResource sets no error of its own: an earlier call's must not pass for its.
  SetLastError(ERROR_SUCCESS);
  const void* bytes = LockResource(loaded);
  if (!bytes)
    ThrowLastError("LockResource");
  const DWORD size = SizeofResource(nullptr, found);
  if (!size)
    ThrowLastError("SizeofResource");
  return std::string(static_cast<const char*>(bytes), size);
}

int Win32WindowSystem::ScreenDpi()
{
  const UniqueScreenDc screen(GetDC(nullptr));
  const int dpi = screen ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 96;
  return dpi > 0 ? dpi : 96;
}

std::vector<TRect> Win32WindowSystem::WorkAreas()
{
  std::vector<TRect> areas;
  for (const MonitorArea& monitor : monitors_.All())
    areas.push_back(FromRECT(monitor.Work));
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
  // From now on a change of the monitors is heard, and what is read of them can be kept.
  monitors_.Listen();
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
                                           form, *this, monitors_);
}

std::unique_ptr<NotifyIcon> Win32WindowSystem::CreateNotifyIcon(MessageTarget& icon)
{
  if (!taskbarCreated_) {
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    if (!taskbarCreated_)
      ThrowLastError("RegisterWindowMessageW");
    RegisterWindowClass(Win32NotifyIcon::ClassName);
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
  // An empty caption gets the system's own.
  const wchar_t* title = captionText.empty() ? nullptr : Wide(captionText);
  // A box shows nothing while a quit message waits (as after a close), and one that arrives
  // while it shows ends it unanswered, leaving the quit in the queue: the quit is held back
  // until the box is answered. A box that could not be made, short of memory a moment ago, may
  // be made at the next try. A few tries, no more.
  MSG quit{};
  bool quitting = false;
  for (int tries = 0; tries < 3; ++tries) {
    MSG pending;
    if (PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
      quit = pending;
      quitting = true;
    }
    if (MessageBoxW(nullptr, Wide(bodyText), title, MB_OK | MB_ICONERROR) &&
        !PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
      break;
  }
  if (quitting)
    PostQuitMessage(static_cast<int>(quit.wParam));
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
