// Message handlers by number: dispatch, rebinding, and the cracked system-command record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageTable.h"

namespace {

TEST(MessageTable, DispatchesOnlyBoundMessages)
{
  MessageTable table;
  std::vector<std::string> calls;
  table.Bind(msg::Close, [&calls](TMessage& m) {
    calls.push_back("base");
    m.Result = 1;
  });
  // Both handlers log a word, so the list shows which of them ran and how often; the result alone
  // would not reveal a base handler that ran first.
  table.Bind(msg::Close, [&calls](TMessage& m) {
    calls.push_back("override");
    m.Result = 2;
  });

  TMessage close{msg::Close, 0, 0, 0};
  EXPECT_TRUE(table.Dispatch(close));
  EXPECT_EQ(close.Result, 2);
  EXPECT_EQ(calls, std::vector<std::string>{"override"})
      << "a later binding replaces the earlier one";

  // No handler is bound to this number: Dispatch returns false, and the count stays at 1.
  TMessage other{msg::EndSession, 1, 0, 0};
  EXPECT_FALSE(table.Dispatch(other));
  EXPECT_EQ(calls.size(), 1u);
}

TEST(MessageTable, HandsASysCommandRecordOnWithItsChanges)
{
  MessageTable table;
  TWMSysCommand seen;
  table.Bind(msg::SysCommand, [&seen](TWMSysCommand& m) {
    // Copied before the edits below, so seen keeps the record as it arrived.
    seen = m;
    m.CmdType = sc::Default;
    m.Result = 5;
  });

  // Bits above the command type (a 64-bit first parameter) are kept, not compared.
  const auto high = static_cast<std::uintptr_t>(std::uint64_t{0xA5} << 32);
  // Where pointers have 32 bits, the cast leaves high at 0 and the checks still hold.
  TMessage raw{msg::SysCommand, high | sc::Minimize, 0x00C80064, 0};
  ASSERT_TRUE(table.Dispatch(raw));
  EXPECT_EQ(seen.Msg, msg::SysCommand);
  EXPECT_EQ(seen.CmdType, sc::Minimize);
  EXPECT_EQ(seen.LParam, 0x00C80064);
  // The handler's new command type reaches the raw message, with 0xA5 still above it.
  EXPECT_EQ(raw.WParam, high | sc::Default);
  EXPECT_EQ(raw.Result, 5);
}

}  // namespace
