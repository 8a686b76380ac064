// Window messages as the portable framework sees them: the record handlers receive, and the
// message numbers the framework itself acts on (they are the Windows values).
#pragma once
#include <cstdint>

struct TMessage {
  std::uint32_t Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};

// WM_SYSCOMMAND seen through its first parameter: CmdType is that parameter's low 32 bits,
// which handlers compare and may rewrite before handing the record on. The bits above them (on
// 64-bit Windows) go on as they came.
struct TWMSysCommand {
  std::uint32_t Msg = 0;
  std::uint32_t CmdType = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
  std::uintptr_t ReceivedWParam = 0;

  static TWMSysCommand Crack(const TMessage& message) noexcept
  {
    return {message.Msg, static_cast<std::uint32_t>(message.WParam), message.LParam, message.Result,
            message.WParam};
  }
  // The message to hand on: as received, but for a command type a handler rewrote.
  TMessage Message() const noexcept
  {
    return {Msg, (ReceivedWParam & ~std::uintptr_t{0xFFFFFFFF}) | CmdType, LParam, Result};
  }
};

namespace msg {
inline constexpr std::uint32_t Destroy = 0x0002;
inline constexpr std::uint32_t Close = 0x0010;
inline constexpr std::uint32_t QueryEndSession = 0x0011;
inline constexpr std::uint32_t EndSession = 0x0016;
inline constexpr std::uint32_t WindowPosChanged = 0x0047;
inline constexpr std::uint32_t ContextMenu = 0x007B;
inline constexpr std::uint32_t SysCommand = 0x0112;
inline constexpr std::uint32_t Timer = 0x0113;
inline constexpr std::uint32_t MouseMove = 0x0200;
inline constexpr std::uint32_t LButtonDown = 0x0201;
inline constexpr std::uint32_t LButtonUp = 0x0202;
inline constexpr std::uint32_t LButtonDblClk = 0x0203;
inline constexpr std::uint32_t RButtonDown = 0x0204;
inline constexpr std::uint32_t RButtonUp = 0x0205;
inline constexpr std::uint32_t MButtonDown = 0x0207;
inline constexpr std::uint32_t MButtonUp = 0x0208;
inline constexpr std::uint32_t EnterSizeMove = 0x0231;
}  // namespace msg

// What a tray icon that declared its notification version hears besides mouse messages: the
// button-up of a left click also comes as Select, an activation from the keyboard as KeySelect.
namespace nin {
inline constexpr std::uint32_t Select = 0x0400;
inline constexpr std::uint32_t KeySelect = 0x0401;
}  // namespace nin

namespace sc {
inline constexpr std::uint32_t Minimize = 0xF020;
inline constexpr std::uint32_t Restore = 0xF120;
inline constexpr std::uint32_t Default = 0xF160;
}  // namespace sc
