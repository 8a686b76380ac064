// The Windows side of the setup's tests, run in the case's own Wine prefix and desktop:
//   setup_probe folders
//       the current user's folders a setup uses
//   setup_probe registry
//       what the setup wrote: how many installed-apps entries are Notifier's (its name and its
//       publisher), the key name and values of the first, and the log-on values
//   setup_probe closes EXE OTHER STATUS [hidden] -- COMMAND...
//       with EXE and OTHER (a copy elsewhere) running, runs COMMAND, which must end with STATUS;
//       EXE must then end with status 0 and its tray icon go, while OTHER runs on, its icon kept;
//       with "hidden", EXE is first hidden to the tray, as its minimize button does
//   setup_probe run -- COMMAND...
//       runs COMMAND and prints its exit status
//   setup_probe line COMMAND_LINE
//       the same with a whole command line as it is, as a registry value holds one
//   setup_probe held EXE -- COMMAND...
//   setup_probe held-line EXE COMMAND_LINE
//       runs COMMAND while EXE is held open; prints its exit status
//   setup_probe start EXE [limited]
//       starts EXE and returns at once; with "limited", with the limited token linked to the
//       probe's elevated one, as a user's program runs beside an administrator's shell
//   setup_probe running EXE
//       waits for a copy of EXE (started by someone else) with its window and icon
//   setup_probe started EXE
//       the same, then closes that copy
//   setup_probe shortcut LINK TARGET
//       writes the shell link LINK, which starts TARGET, as another program's setup would
//   setup_probe unelevated EXE
//       exit status 0 when no running copy of EXE has an elevated token; each is listed
//   setup_probe pages SETUP FOLDER PICTURES
//       clicks through SETUP's pages, installing into FOLDER; on the components page each
//       component, chosen, must have a description of its own, not the one shown before any
//       is chosen, that fits on one line of the box, and one must show before that; its
//       "Space required" is printed; pictures of two pages go to PICTURES (a Unix folder)
// Exit status 0 when what was asked for holds; otherwise the reasons are printed, with a
// picture of the screen at $SETUP_PROBE_SHOT (a Unix path).
#include "Instance.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <optional>

namespace {

using namespace program;
using probe::Fail;
using probe::Narrow;
using probe::Require;
using probe::WaitFor;

const wchar_t* const UninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t* const RunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring Lower(std::wstring text)
{
  for (auto& c : text)
    c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring KnownFolder(int csidl)
{
  wchar_t path[MAX_PATH] = L"";
  Require(SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path)),
          "no known folder " + std::to_string(csidl));
  return path;
}

void Folders()
{
  std::printf("localappdata=%s\n", Narrow(KnownFolder(CSIDL_LOCAL_APPDATA)).c_str());
  std::printf("programs=%s\n", Narrow(KnownFolder(CSIDL_PROGRAMS)).c_str());
}

// Every value of a key as NAME=DATA lines (a DWORD in decimal), each name led by `prefix`.
void PrintValues(HKEY key, const std::string& prefix)
{
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameLength = 256, type = 0;
    BYTE data[4096];
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
      break;
    std::string text;
    if (type == REG_DWORD) {
      text = std::to_string(*reinterpret_cast<DWORD*>(data)) + " (dword)";
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
      data[size] = data[size + 1] = 0;
      text = Narrow(reinterpret_cast<wchar_t*>(data));
    } else {
      text = "(type " + std::to_string(type) + ")";
    }
    std::printf("%s%s=%s\n", prefix.c_str(), Narrow(name).c_str(), text.c_str());
  }
}

void Registry()
{
  HKEY uninstall = nullptr;
  int entries = 0;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, UninstallKey, 0, KEY_READ, &uninstall) == ERROR_SUCCESS) {
    for (DWORD index = 0;; ++index) {
      wchar_t name[256];
      DWORD length = 256;
      if (RegEnumKeyExW(uninstall, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      const auto value = [&](const wchar_t* valueName) {
        wchar_t text[256] = L"";
        DWORD size = sizeof text;
        return RegGetValueW(uninstall, name, valueName, RRF_RT_REG_SZ, nullptr, text, &size) ==
                       ERROR_SUCCESS
                   ? std::wstring(text)
                   : std::wstring();
      };
      if (value(L"DisplayName") != L"Notifier" || value(L"Publisher") != L"The Notifier authors")
        continue;
      HKEY entry = nullptr;
      if (++entries == 1 && RegOpenKeyExW(uninstall, name, 0, KEY_READ, &entry) == ERROR_SUCCESS) {
        std::printf("entry.key=%s\n", Narrow(name).c_str());
        PrintValues(entry, "entry.");
        RegCloseKey(entry);
      }
    }
    RegCloseKey(uninstall);
  }
  std::printf("entries=%d\n", entries);
  HKEY run = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, RunKey, 0, KEY_READ, &run) == ERROR_SUCCESS) {
    PrintValues(run, "run.");
    RegCloseKey(run);
  }
}

// Runs a command line and waits for its end; its exit status.
DWORD Run(std::wstring commandLine, probe::Millis timeout = 180s)
{
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  Require(
      CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &info),
      "cannot start " + Narrow(commandLine) + " (error " + std::to_string(GetLastError()) + ")");
  CloseHandle(info.hThread);
  DWORD status = STILL_ACTIVE;
  WaitFor(
      [&] {
        GetExitCodeProcess(info.hProcess, &status);
        return status != STILL_ACTIVE;
      },
      std::chrono::duration_cast<probe::Millis>(timeout), "the end of " + Narrow(commandLine));
  CloseHandle(info.hProcess);
  std::printf("%s: exit status %lu\n", Narrow(commandLine).c_str(), status);
  return status;
}

// The arguments after "--" as one command line, each quoted.
std::wstring CommandAfter(int argc, wchar_t** argv, int from)
{
  Require(from < argc && std::wstring(argv[from]) == L"--", "expected -- COMMAND...");
  std::wstring line;
  for (int i = from + 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    // NSIS reads /D= to the end of the line, unquoted.
    const bool bare = arg.find(L' ') == std::wstring::npos || arg.rfind(L"/D=", 0) == 0;
    line += (line.empty() ? L"" : L" ") + (bare ? arg : L"\"" + arg + L"\"");
  }
  return line;
}

std::wstring ImagePath(DWORD pid)
{
  std::wstring path;
  if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
    wchar_t buffer[MAX_PATH * 2] = L"";
    DWORD size = MAX_PATH * 2;
    // Not psapi's GetModuleFileNameExW: Wine cannot read an emulated 32-bit process's modules.
    if (QueryFullProcessImageNameW(process, 0, buffer, &size))
      path = buffer;
    CloseHandle(process);
  }
  return path;
}

void Closes(const std::wstring& exe, const std::wstring& other, DWORD expected, bool hidden,
            const std::wstring& command)
{
  Session session{exe, {}, {}, {}};
  Instance installed(session);
  Instance elsewhere(session, {}, other);
  if (hidden) {
    PostMessageW(installed.Form(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    installed.Await([&] { return !installed.Visible(); }, "the installed copy hidden to the tray");
    Require(installed.IconPresent(), "the hidden copy lost its tray icon");
    std::printf("the copy in the install folder is hidden to the tray\n");
  }
  Require(Run(command) == expected, "expected exit status " + std::to_string(expected));
  // An uninstaller hands over to a copy of itself in the temporary folder and ends at once.
  const auto status = installed.Process().WaitExit(60s);
  Require(status.has_value(), "the copy in the install folder still runs");
  Require(*status == 0, "the copy in the install folder ended with status " +
                            std::to_string(*status) + ", not 0 as after a close");
  Require(!probe::TrayHolds(installed.Icon()) && !installed.Tip().Shown(),
          "the closed copy's tray icon is still there");
  std::printf("the copy in the install folder closed with status 0; its icon is gone\n");
  Require(elsewhere.Process().Running() && elsewhere.IconPresent(),
          "the copy started from elsewhere was closed too, or lost its icon");
  std::printf("the copy started from elsewhere runs on with its icon\n");
}

void Held(const std::wstring& exe, const std::wstring& command)
{
  // As a program that reads the file would: others may read it, not write or delete it.
  HANDLE file =
      CreateFileW(exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  Require(file != INVALID_HANDLE_VALUE, "cannot open " + Narrow(exe));
  Run(command);
  CloseHandle(file);
}

void Start(const std::wstring& exe, bool limited)
{
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring line = L"\"" + exe + L"\"";
  HANDLE token = nullptr;
  if (limited) {
    HANDLE own = nullptr;
    Require(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own),
            "cannot open the probe's token");
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    const bool read = GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size);
    CloseHandle(own);
    Require(read, "the probe's token has no linked token");
    token = linked.LinkedToken;
  }
  const BOOL started = token != nullptr
                           ? CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr,
                                                  FALSE, 0, nullptr, nullptr, &startup, &info)
                           : CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0,
                                            nullptr, nullptr, &startup, &info);
  if (token != nullptr)
    CloseHandle(token);
  Require(started,
          "cannot start " + Narrow(exe) + " (error " + std::to_string(GetLastError()) + ")");
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

// The copy of `exe` that someone else started, once its window and icon show; its window.
HWND Running(const std::wstring& exe, DWORD& pid)
{
  HWND form = nullptr;
  WaitFor(
      [&] {
        for (HWND window = nullptr;
             (window = FindWindowExW(nullptr, window, L"TForm1", nullptr)) != nullptr;) {
          GetWindowThreadProcessId(window, &pid);
          if (IsWindowVisible(window) && Lower(ImagePath(pid)) == Lower(exe)) {
            form = window;
            return true;
          }
        }
        return false;
      },
      60s, "a visible Notifier window of a process started from " + Narrow(exe));
  std::printf("Notifier runs from %s (process %lu), its window \"%s\" shown\n", Narrow(exe).c_str(),
              pid, Narrow(probe::WindowText(form)).c_str());
  WaitFor(
      [&] {
        for (const auto& tip : probe::TrayTips())
          if (tip.Shown() && tip.Text == L"Notifier")
            return true;
        return false;
      },
      Deadline, "Notifier's icon in the tray");
  std::printf("its tray icon is shown\n");
  return form;
}

void Shortcut(const std::wstring& link, const std::wstring& target)
{
  Require(SUCCEEDED(CoInitialize(nullptr)), "cannot start COM");
  IShellLinkW* shellLink = nullptr;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&shellLink));
  IPersistFile* file = nullptr;
  if (SUCCEEDED(result))
    result = shellLink->SetPath(target.c_str());
  if (SUCCEEDED(result))
    result = shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(result))
    result = file->Save(link.c_str(), TRUE);
  if (file != nullptr)
    file->Release();
  if (shellLink != nullptr)
    shellLink->Release();
  CoUninitialize();
  Require(SUCCEEDED(result), "cannot write the shortcut " + Narrow(link));
}

// Whether the process's token is elevated; empty when it cannot be read.
std::optional<bool> Elevated(HANDLE process)
{
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token))
    return std::nullopt;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  CloseHandle(token);
  if (!read)
    return std::nullopt;
  return elevation.TokenIsElevated != 0;
}

void Unelevated(const std::wstring& exe)
{
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  Require(snapshot != INVALID_HANDLE_VALUE, "cannot list the processes");
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int elevated = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (Lower(ImagePath(entry.th32ProcessID)) != Lower(exe))
      continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    Require(process != nullptr, "cannot open process " + std::to_string(entry.th32ProcessID));
    const auto state = Elevated(process);
    CloseHandle(process);
    Require(state.has_value(),
            "cannot read the token of process " + std::to_string(entry.th32ProcessID));
    std::printf("process %lu runs %s, %s\n", entry.th32ProcessID, Narrow(exe).c_str(),
                *state ? "elevated" : "not elevated");
    elevated += *state ? 1 : 0;
  }
  CloseHandle(snapshot);
  Require(elevated == 0, "a copy runs with an elevated token");
}

void Started(const std::wstring& exe)
{
  DWORD pid = 0;
  HWND form = Running(exe, pid);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
  Require(process != nullptr, "cannot open the started copy");
  PostMessageW(form, WM_CLOSE, 0, 0);
  Require(WaitForSingleObject(process, 20000) == WAIT_OBJECT_0, "the started copy did not close");
  CloseHandle(process);
}

// The visible window under `top` that `matches`, if there is one now.
HWND VisibleDescendant(HWND top, const std::function<bool(HWND)>& matches)
{
  struct Search {
    const std::function<bool(HWND)>* Matches;
    HWND Found;
  } search{&matches, nullptr};
  EnumChildWindows(
      top,
      [](HWND child, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (IsWindowVisible(child) && (*s->Matches)(child))
          s->Found = child;
        return s->Found == nullptr;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// The visible descendant of `top` that `matches`, once there is one; `what` names it.
HWND Descendant(HWND top, const std::function<bool(HWND)>& matches, const std::string& what)
{
  HWND found = nullptr;
  // The page's header changes before its controls are shown.
  WaitFor([&] { return (found = VisibleDescendant(top, matches)) != nullptr; }, 20s, "the " + what);
  return found;
}

// Whether `text` fits on one line of `box`, in the dialog font the setup's pages use.
bool FitsOneLine(HWND box, const std::wstring& text)
{
  HDC dc = GetDC(box);
  HFONT font = CreateFontW(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE,
                           FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(box, dc);
  const RECT client = probe::ClientRect(box);
  std::printf("  %ld of %ld pixels wide\n", size.cx, client.right);
  return size.cx <= client.right;
}

// Selects each component of the components page in turn, as the arrow keys do: each shows a
// description of its own, on one line. The page tells a new selection as it tells the pointer
// coming onto a component; a selection is a message it has handled when the call returns, where
// a hover is an event that a busy desktop may drop.
void Descriptions(HWND window)
{
  HWND tree = Descendant(
      window, [](HWND child) { return probe::ClassName(child) == WC_TREEVIEWW; },
      "list of components");
  const int DescriptionId = 1043;  // as the setup's Modern UI knows it
  HWND box = Descendant(
      window, [](HWND child) { return GetDlgCtrlID(child) == DescriptionId; }, "description box");
  const std::wstring first = probe::WindowText(box);
  std::printf("before a component is chosen, the box says \"%s\"\n", Narrow(first).c_str());
  Require(!first.empty() && first.find(L"Position your mouse") == std::wstring::npos,
          "the description box holds no description until a component is chosen");
  Require(FitsOneLine(box, first), "that text does not fit on one line of its box");
  const auto next = [&](WPARAM how, HTREEITEM from) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
  };
  // The one selected from the start goes last: choosing it again would tell the page nothing.
  const HTREEITEM selected = next(TVGN_CARET, nullptr);
  std::vector<HTREEITEM> order;
  for (HTREEITEM item = next(TVGN_ROOT, nullptr); item; item = next(TVGN_NEXTVISIBLE, item))
    if (item != selected)
      order.push_back(item);
  if (selected)
    order.push_back(selected);
  Require(!order.empty(), "cannot read the list of components");
  std::vector<std::wstring> seen;
  for (size_t index = 0; index < order.size(); ++index) {
    const std::string which = "component " + std::to_string(index + 1);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(order[index]));
    std::wstring text;
    WaitFor(
        [&] {
          text = probe::WindowText(box);
          return !text.empty() && text != (seen.empty() ? first : seen.back());
        },
        5s, "a description for " + which);
    std::printf("%s: \"%s\"\n", which.c_str(), Narrow(text).c_str());
    Require(std::find(seen.begin(), seen.end(), text) == seen.end(),
            which + " has the description of another");
    Require(FitsOneLine(box, text), "the description does not fit on one line of its box");
    seen.push_back(text);
  }
}

// A visible window of the setup's, anywhere under `top`, showing `text`.
bool Shows(HWND top, const std::wstring& text)
{
  return VisibleDescendant(top, [&](HWND child) { return probe::WindowText(child) == text; }) !=
         nullptr;
}

void Pages(const std::wstring& setup, const std::wstring& folder, const std::string& pictures)
{
  probe::XInput input;
  // The pointer rests in the desktop's corner, away from where the setup's window comes: resting
  // over a component, it would have the page describe that one, whenever the desktop told it so.
  input.Move({0, 0});
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring line = L"\"" + setup + L"\" /D=" + folder;
  Require(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &info),
          "cannot start " + Narrow(setup));
  CloseHandle(info.hThread);
  HWND window = nullptr;
  WaitFor(
      [&] {
        window = FindWindowW(nullptr, L"Notifier Setup");
        return window != nullptr && IsWindowVisible(window);
      },
      60s, "the setup's window \"Notifier Setup\"");
  const auto page = [&](const wchar_t* title) {
    WaitFor([&] { return Shows(window, title); }, 60s, "the page \"" + Narrow(title) + "\"");
    std::printf("page \"%s\"\n", Narrow(title).c_str());
  };
  // Next, I Agree, Install and Finish are all the button with id 1 (IDOK).
  const auto next = [&] {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
  };
  const auto picture = [&](const char* name) {
    RECT r = probe::WindowRect(window);
    const POINT origin = input.Origin();
    OffsetRect(&r, origin.x, origin.y);
    const std::string path = pictures + "/" + name;
    Require(probe::Screenshot(path, r), "cannot write " + path);
    std::printf("picture: %s\n", path.c_str());
  };
  page(L"Welcome to Notifier Setup");
  next();
  page(L"License Agreement");
  next();
  page(L"Choose Components");
  Descriptions(window);
  // Compared by the case with what the install writes.
  HWND space = VisibleDescendant(window, [](HWND child) {
    return probe::WindowText(child).rfind(L"Space required: ", 0) == 0;
  });
  Require(space != nullptr, "no \"Space required\" on the components page");
  std::printf("%s\n", Narrow(probe::WindowText(space)).c_str());
  picture("setup-components.png");
  next();
  page(L"Choose Install Location");
  next();
  page(L"Completing Notifier Setup");
  Require(Shows(window, L"Run Notifier"), "no \"Run Notifier\" on the finish page");
  picture("setup-finish.png");
  next();
  Require(WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0, "the setup did not end");
  DWORD status = 1;
  GetExitCodeProcess(info.hProcess, &status);
  CloseHandle(info.hProcess);
  Require(status == 0, "the setup ended with status " + std::to_string(status));
  std::printf("the setup ended with status 0\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
  const std::wstring command = argc > 1 ? argv[1] : L"";
  try {
    if (command == L"folders" && argc == 2) {
      Folders();
    } else if (command == L"registry" && argc == 2) {
      Registry();
    } else if (command == L"closes" && argc >= 6) {
      const bool hidden = std::wstring(argv[5]) == L"hidden";
      Closes(argv[2], argv[3], static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10)), hidden,
             CommandAfter(argc, argv, hidden ? 6 : 5));
    } else if (command == L"run" && argc >= 3) {
      Run(CommandAfter(argc, argv, 2));
    } else if (command == L"line" && argc == 3) {
      Run(argv[2]);
    } else if (command == L"held" && argc >= 4) {
      Held(argv[2], CommandAfter(argc, argv, 3));
    } else if (command == L"start" && (argc == 3 || argc == 4)) {
      Start(argv[2], argc == 4 && std::wstring(argv[3]) == L"limited");
    } else if (command == L"running" && argc == 3) {
      DWORD pid = 0;
      Running(argv[2], pid);
    } else if (command == L"held-line" && argc == 4) {
      Held(argv[2], argv[3]);
    } else if (command == L"started" && argc == 3) {
      Started(argv[2]);
    } else if (command == L"shortcut" && argc == 4) {
      Shortcut(argv[2], argv[3]);
    } else if (command == L"unelevated" && argc == 3) {
      Unelevated(argv[2]);
    } else if (command == L"pages" && argc == 5) {
      Pages(argv[2], argv[3], Narrow(argv[4]));
    } else {
      std::fprintf(stderr, "usage: see the head of SetupProbe.cpp\n");
      return 2;
    }
  } catch (const std::exception& error) {
    std::printf("FAIL %s\n", error.what());
    if (const char* shot = std::getenv("SETUP_PROBE_SHOT"))
      probe::Screenshot(shot);
    return 1;
  }
  return 0;
}
