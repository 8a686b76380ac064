// How the tray entry asks the shell: an add, else a modify of an icon the shell still holds,
// then the notification version; a shell that did not answer in time is not asked again at once,
// and a request that began while the shell was asked has the last word.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Check.h"
#include "Win32NotifyIcon.h"

namespace {

// The stand-in shell: each call's answer and the error it leaves, and the calls it got.
struct Answer {
  BOOL Result;
  DWORD Error;               // left by a failed call; 0: left as it was
  bool Interrupted = false;  // another request to the tray begins inside this call
};
std::vector<Answer> answers;
std::vector<DWORD> calls;
std::uint32_t requests = 0;

BOOL WINAPI StandIn(DWORD message, PNOTIFYICONDATAW) noexcept
{
  calls.push_back(message);
  const Answer answer =
      calls.size() <= answers.size() ? answers[calls.size() - 1] : Answer{TRUE, 0};
  if (answer.Interrupted)
    ++requests;  // as a session's end, handled during the call, removes the icon
  if (!answer.Result && answer.Error)
    SetLastError(answer.Error);
  return answer.Result;
}

struct Case {
  const char* Name;
  DWORD ErrorBefore;  // what an earlier call left
  std::vector<Answer> Answers;
  bool Taken;
  std::vector<DWORD> Calls;
};

}  // namespace

int wmain()
{
  const Case cases[] = {
      {"taken", 0, {{TRUE, 0}}, true, {NIM_ADD, NIM_SETVERSION}},
      {"already held", 0, {{FALSE, 0}, {TRUE, 0}}, true, {NIM_ADD, NIM_MODIFY, NIM_SETVERSION}},
      {"refused", 0, {{FALSE, ERROR_ACCESS_DENIED}, {FALSE, 0}}, false, {NIM_ADD, NIM_MODIFY}},
      {"no answer in time", 0, {{FALSE, ERROR_TIMEOUT}}, false, {NIM_ADD}},
      // A timeout that an earlier call left is not this add's.
      {"refused after an earlier timeout",
       ERROR_TIMEOUT,
       {{FALSE, 0}, {FALSE, 0}},
       false,
       {NIM_ADD, NIM_MODIFY}},
      {"removed while the add waits", 0, {{FALSE, 0, true}}, false, {NIM_ADD}},
      {"removed while it is taken", 0, {{TRUE, 0, true}}, false, {NIM_ADD}},
      {"removed while the modify waits",
       0,
       {{FALSE, 0}, {TRUE, 0, true}},
       false,
       {NIM_ADD, NIM_MODIFY}},
  };
  for (const Case& c : cases) {
    answers = c.Answers;
    calls.clear();
    NOTIFYICONDATAW data{};
    SetLastError(c.ErrorBefore);
    Check(PutIntoTray(StandIn, data, requests) == c.Taken, std::string(c.Name) + ": the answer");
    Check(calls == c.Calls, std::string(c.Name) + ": the calls made");
  }
  std::puts("the tray calls hold");
  return 0;
}
