// The sorted table behind the message and name tables: every key found whatever the order it
// came in, the keys around them not, a second binding replacing the first.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "KeyedTable.h"

namespace {

TEST(KeyedTable, FindsEveryKeyWhateverTheOrderItCameIn)
{
  // Each order puts a new key at the end, at the front and between two others.
  const int orders[][5] = {{30, 10, 50, 20, 40}, {50, 40, 30, 20, 10}, {10, 20, 30, 40, 50}};
  for (const auto& order : orders) {
    KeyedTable<int, int> table;
    for (int key : order)
      EXPECT_TRUE(table.Set(key, key * 2)) << key << " is new";
    for (int key = 5; key <= 55; key += 5) {
      const int* value = table.Find(key);
      if (key % 10 == 0) {
        ASSERT_NE(value, nullptr) << key;
        EXPECT_EQ(*value, key * 2);
      } else {
        EXPECT_EQ(value, nullptr) << key << " was never bound";
      }
    }
  }
}

TEST(KeyedTable, ASecondBindingReplacesTheFirst)
{
  KeyedTable<std::string, int> table;
  EXPECT_TRUE(table.Set("Caption", 1));
  EXPECT_TRUE(table.Set("Visible", 2));
  EXPECT_FALSE(table.Set("Caption", 3)) << "the key was bound";
  // Found by a view, as the names of a definition are.
  ASSERT_NE(table.Find(std::string_view("Caption")), nullptr);
  EXPECT_EQ(*table.Find(std::string_view("Caption")), 3);
  EXPECT_EQ(*table.Find(std::string_view("Visible")), 2);
  EXPECT_EQ(table.Find(std::string_view("caption")), nullptr) << "keys are exact";
  EXPECT_EQ(table.Find(std::string_view("Captio")), nullptr);
  EXPECT_EQ(table.Find(std::string_view("Captions")), nullptr);
}

}  // namespace
