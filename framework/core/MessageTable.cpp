// Window-message handlers keyed by message number.
#include "MessageTable.h"

// Keeps one handler per message number, a later Bind replacing the earlier; both overloads fill
// the same table, which Dispatch searches.
void MessageTable::Bind(std::uint32_t message, std::function<void(TMessage&)> handler)
{
  handlers_.Set(message, std::move(handler));
}

void MessageTable::Bind(std::uint32_t message, std::function<void(TWMSysCommand&)> handler)
{
  // The lambda takes a TMessage, so this call picks the other overload. Writing the record back
  // returns Result and a rewritten CmdType to the caller.
  Bind(message, [handler = std::move(handler)](TMessage& raw) {
    TWMSysCommand record = TWMSysCommand::Crack(raw);
    handler(record);
    raw = record.Message();
  });
}

bool MessageTable::Dispatch(TMessage& message) const
{
  const auto* handler = handlers_.Find(message.Msg);
  if (!handler)
    return false;
  (*handler)(message);
  return true;
}
