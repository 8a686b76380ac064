// Window-message handlers keyed by message number; a derived class binds over its base's entry
// and calls the base handler itself when it wants the inherited behaviour.
#pragma once
#include <cstdint>
#include <functional>

#include "KeyedTable.h"
#include "Messages.h"

class MessageTable {
 public:
  void Bind(std::uint32_t message, std::function<void(TMessage&)> handler);
  // WM_SYSCOMMAND, cracked; a handler's change to CmdType reaches whatever handles it next.
  void Bind(std::uint32_t message, std::function<void(TWMSysCommand&)> handler);

  // False when no handler is bound to the message.
  bool Dispatch(TMessage& message) const;

 private:
  KeyedTable<std::uint32_t, std::function<void(TMessage&)>> handlers_;
};
