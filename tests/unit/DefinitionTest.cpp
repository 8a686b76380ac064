// The stored definition reader: the tree it builds and where it reports each fault.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CaseName.h"
#include "Definition.h"

namespace {

using Properties = std::vector<std::pair<std::string, PropertyValue>>;

// Drops the source positions, so that a whole object can be compared by names and values alone, in
// the order in which they were written.
Properties ListOf(const ObjectDefinition& object)
{
  Properties list;
  for (const auto& property : object.Properties)
    list.emplace_back(property.Name, property.Value);
  return list;
}

void ExpectAt(SourcePosition actual, int line, int column)
{
  EXPECT_EQ(actual.Line, line);
  EXPECT_EQ(actual.Column, column);
}

TEST(ReadDefinition, ReadsEveryValueKind)
{
  // The text also fixes some limits of the syntax: a # inside quotes is part of the string, a set
  // may run over a line end, and a last comment needs no newline. The two extreme integers are the
  // ends of the 32-bit range, although values are held in 64 bits.
  const ObjectDefinition root = ReadDefinition(
      "# a comment before the object\n"
      "Root : TRoot {  # a comment after the brace\n"
      "  Int = 42\n"
      "  Negative = -7\n"
      "  Largest = 2147483647\n"
      "  Smallest = -2147483648\n"
      "  Quoted = \"say \\\"hi\\\" \\\\ # kept\"\n"
      "  Empty = \"\"\n"
      "  Tab = \"a\tb\"\n"
      "  Yes = true\n"
      "  No = false\n"
      "  Cased = True\n"
      "  Name = clBtnFace\n"
      "  None = []\n"
      "  One = [fsBold]\n"
      "  Many = [ fsBold ,fsItalic,\n fsUnderline ]\n"
      "  Font.Style = [fsStrikeOut]\n"
      "}\n"
      "# the end, without a newline");
  // Only the exact words true and false become booleans; True stays an identifier. An empty string
  // and an empty set are values of their own, not missing ones.
  const Properties expected{
      {"Int", std::int64_t{42}},
      {"Negative", std::int64_t{-7}},
      {"Largest", std::int64_t{2147483647}},
      {"Smallest", std::int64_t{-2147483648}},
      {"Quoted", u"say \"hi\" \\ # kept"},
      {"Empty", u""},
      {"Tab", u"a\tb"},
      {"Yes", true},
      {"No", false},
      {"Cased", Identifier{"True"}},
      {"Name", Identifier{"clBtnFace"}},
      {"None", IdentifierSet{}},
      {"One", IdentifierSet{{"fsBold"}}},
      {"Many", IdentifierSet{{"fsBold", "fsItalic", "fsUnderline"}}},
      {"Font.Style", IdentifierSet{{"fsStrikeOut"}}},
  };
  EXPECT_EQ(ListOf(root), expected);
  EXPECT_TRUE(root.Children.empty());
}

TEST(ReadDefinition, ConvertsUtf8StringsToUtf16)
{
  // The literal is split after \x9F because a hexadecimal escape takes in every hex digit that
  // follows, and the next letter, e, is one. The last character takes four bytes in UTF-8 and
  // becomes a surrogate pair in UTF-16.
  const ObjectDefinition root = ReadDefinition(
      "A : B { Caption = \"Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x9C\x93 \xF0\x9F\x94\x94\" }");
  ASSERT_EQ(root.Properties.size(), 1u);
  // cppcheck-suppress internalAstError ; its parser trips over the escapes in this literal
  EXPECT_EQ(root.Properties[0].Value, PropertyValue(u"Gr\u00FC\u00DFe \u2713 \U0001F514"));
}

TEST(ReadDefinition, ReadsNestedObjectsInOrder)
{
  const ObjectDefinition root = ReadDefinition(
      "Outer : TOuter {\n"
      "  First : TOne { X = 1 }\n"
      "  Second : TTwo {\n"
      "    Inner : TThree {}\n"
      "    Y = 2\n"
      "  }\n"
      "  Z = 3\n"
      "}");
  // Z follows two nested objects yet belongs to the root: closing a child returns the reader to
  // its parent. Properties and children are kept in separate lists, so their order relative to
  // each other is not recorded.
  EXPECT_EQ(ListOf(root), (Properties{{"Z", std::int64_t{3}}}));
  ASSERT_EQ(root.Children.size(), 2u);
  EXPECT_EQ(root.Children[0].Name, "First");
  EXPECT_EQ(root.Children[0].ClassName, "TOne");
  EXPECT_EQ(ListOf(root.Children[0]), (Properties{{"X", std::int64_t{1}}}));
  const ObjectDefinition& second = root.Children[1];
  EXPECT_EQ(second.ClassName, "TTwo");
  EXPECT_EQ(ListOf(second), (Properties{{"Y", std::int64_t{2}}}));
  ASSERT_EQ(second.Children.size(), 1u);
  EXPECT_EQ(second.Children[0].Name, "Inner");
  EXPECT_EQ(second.Children[0].ClassName, "TThree");
  // Four spaces put Inner at column 5; its five letters, a space, the colon and another space put
  // the class name at column 13.
  ExpectAt(second.Children[0].NameAt, 4, 5);
  ExpectAt(second.Children[0].ClassAt, 4, 13);
}

// Tabs and carriage returns are one column each; a character is one column however many bytes
// its UTF-8 form takes.
TEST(ReadDefinition, LocatesNamesAndValuesInCharacters)
{
  const ObjectDefinition root = ReadDefinition(
      "A : B {\r\n"
      "\tX = 1\r\n"
      "  C : D {\r\n"
      "    Y = \"\xC3\xA9\xF0\x9F\x94\x94\" Z = 2\r\n"
      "  }\r\n"
      "}\r\n");
  ASSERT_EQ(root.Properties.size(), 1u);
  ExpectAt(root.Properties[0].NameAt, 2, 2);
  ExpectAt(root.Properties[0].ValueAt, 2, 6);
  ASSERT_EQ(root.Children.size(), 1u);
  const ObjectDefinition& child = root.Children[0];
  ExpectAt(child.NameAt, 3, 3);
  ExpectAt(child.ClassAt, 3, 7);
  ASSERT_EQ(child.Properties.size(), 2u);
  ExpectAt(child.Properties[0].NameAt, 4, 5);
  ExpectAt(child.Properties[0].ValueAt, 4, 9);
  // The string opens at column 9, its two characters take 10 and 11, and the closing quote 12, so
  // Z is at 14. Counting bytes would give 18, and counting UTF-16 units 15.
  ExpectAt(child.Properties[1].NameAt, 4, 14);
  ExpectAt(child.Properties[1].ValueAt, 4, 18);
}

// `depth` objects, each the only child of the one before.
std::string Nested(int depth)
{
  // Every object opens on a line of its own, so the object at depth n starts at line n, column 1.
  // The cases nested too deeply rely on this for their expected position.
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += "A : B {\n";
  for (int i = 0; i < depth; ++i)
    text += "}\n";
  return text;
}

TEST(ReadDefinition, ReadsObjectsNestedToTheDeepestLevel)
{
  const ObjectDefinition root = ReadDefinition(Nested(MaxObjectDepth));
  // Starts at 1 to count the root itself; the loop then adds one for each step down to a first
  // child, until an object has none.
  int depth = 1;
  for (const ObjectDefinition* object = &root; !object->Children.empty();
       object = &object->Children[0])
    ++depth;
  EXPECT_EQ(depth, MaxObjectDepth);
}

// One faulty text with the place and the kind of fault expected. Lines and columns count from 1.
struct ErrorCase {
  const char* Name;
  std::string Text;
  int Line;
  int Column;
  const char* Says;  // a word of the message, so that the right fault is found at that place
};

class DefinitionFault : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DefinitionFault, IsReportedWhereItIs)
{
  const auto& c = GetParam();
  try {
    ReadDefinition(c.Text);
    // Reached only when the reader returns normally. An exception of another type is not caught
    // here and fails the test through GoogleTest.
    ADD_FAILURE() << "read without error";
  } catch (const DefinitionError& error) {
    EXPECT_EQ(error.Where().Line, c.Line) << error.what();
    EXPECT_EQ(error.Where().Column, c.Column) << error.what();
    // The search is case-sensitive, so Says must match the message's own spelling.
    EXPECT_NE(error.Message().find(c.Says), std::string::npos) << error.what();
    EXPECT_EQ(std::string(error.what()),
              std::to_string(c.Line) + ":" + std::to_string(c.Column) + ": " + error.Message());
  }
}

// The position depends on the fault. Something missing is reported where the next token or the end
// of the text stands, so a final newline moves it to column 1 of the next line. A number out of
// range is reported at its first character, sign included, and bad UTF-8 at the opening quote, but
// an unknown escape at the character after the backslash. A repeated name is reported at its
// second use, and properties and children share one set of names within an object. Both texts
// nested too deeply give the same place, the first object beyond the limit.
INSTANTIATE_TEST_SUITE_P(
    Faults, DefinitionFault,
    ::testing::Values(
        ErrorCase{"EmptyText", "", 1, 1, "empty"},
        ErrorCase{"OnlyComments", "# nothing\n  \n", 3, 1, "empty"},
        ErrorCase{"RootNameNotAName", "1A : B {}", 1, 1, "name"},
        ErrorCase{"MissingColon", "Form1 TForm1 {}", 1, 7, "':'"},
        ErrorCase{"MissingClass", "Form1 : {}", 1, 9, "name"},
        ErrorCase{"MissingOpenBrace", "Form1 : TForm1\n  Left = 0\n}", 2, 3, "'{'"},
        ErrorCase{"MissingCloseBrace", "Form1 : TForm1 {\n  Left = 0\n", 3, 1, "'}'"},
        ErrorCase{"MissingCloseBraceOfOuter", "A : B {\n  C : D {\n    X = 1\n}\n", 5, 1, "'}'"},
        ErrorCase{"MissingEquals", "A : B {\n  Left 0\n}", 2, 8, "'='"},
        ErrorCase{"MissingEqualsAfterDottedName", "A : B {\n  Font.Height -11\n}", 2, 15, "'='"},
        ErrorCase{"BadValue", "A : B {\n  Left = ?\n}", 2, 10, "value"},
        ErrorCase{"MissingValue", "A : B {\n  Left =\n}", 3, 1, "value"},
        ErrorCase{"TwoValues", "A : B {\n  Left = 1 2\n}", 2, 12, "name"},
        ErrorCase{"SignWithoutDigits", "A : B {\n  Left = -x\n}", 2, 11, "digits"},
        ErrorCase{"LettersInNumber", "A : B {\n  Left = 12px\n}", 2, 12, "number"},
        ErrorCase{"UnterminatedAtLineEnd", "A : B {\n  Caption = \"abc\n}", 2, 17, "unterminated"},
        ErrorCase{"UnterminatedAtEnd", "A : B {\n  Caption = \"abc", 2, 17, "unterminated"},
        ErrorCase{"UnknownEscape", "A : B {\n  Caption = \"a\\n\"\n}", 2, 16, "escape"},
        ErrorCase{"ControlCharacter",
                  "A : B {\n  Caption = \"a\x01"
                  "b\"\n}",
                  2, 15, "control"},
        ErrorCase{"InvalidUtf8", "A : B {\n  Caption = \"ok \xFF\"\n}", 2, 13, "UTF-8"},
        ErrorCase{"OverlongUtf8", "A : B {\n  Caption = \"\xC0\xAF\"\n}", 2, 13, "UTF-8"},
        ErrorCase{"NumberTooLarge", "A : B {\n  Left = 2147483648\n}", 2, 10, "range"},
        ErrorCase{"NumberTooSmall", "A : B {\n  Left = -2147483649\n}", 2, 10, "range"},
        ErrorCase{"NumberFarTooLarge", "A : B {\n  Left = 99999999999999999999999\n}", 2, 10,
                  "range"},
        ErrorCase{"JunkAfterRoot", "A : B {\n}\nC : D {}", 3, 1, "after"},
        ErrorCase{"BraceAfterRoot", "A : B {} }", 1, 10, "after"},
        ErrorCase{"DuplicateProperty", "A : B {\n  Left = 1\n  Top = 2\n  Left = 3\n}", 4, 3,
                  "twice"},
        ErrorCase{"DuplicateDottedProperty", "A : B {\n  Font.Name = \"x\"\n  Font.Name = \"y\"\n}",
                  3, 3, "twice"},
        ErrorCase{"DuplicateChild", "A : B {\n  C : D {}\n  C : D {}\n}", 3, 3, "twice"},
        ErrorCase{"ChildNamedLikeProperty", "A : B {\n  C = 1\n  C : D {}\n}", 3, 3, "twice"},
        ErrorCase{"SetTrailingComma", "A : B {\n  S = [x,]\n}", 2, 10, "name"},
        ErrorCase{"SetMissingComma", "A : B {\n  S = [x y]\n}", 2, 10, "','"},
        ErrorCase{"SetUnclosed", "A : B {\n  S = [x\n}", 3, 1, "','"},
        ErrorCase{"NestedTooDeep", Nested(MaxObjectDepth + 1), MaxObjectDepth + 1, 1, "deep"},
        // Read by recursion, this would overflow the stack before it could be reported.
        ErrorCase{"NestedFarTooDeep", Nested(100000), MaxObjectDepth + 1, 1, "deep"},
        ErrorCase{"ColumnsCountCharacters",
                  "A : B { Caption = \"\xE6\x97\xA5\xE6\x9C\xAC\xF0\x9F\x94\x94\" ? }", 1, 25,
                  "name"}),
    CaseName());

}  // namespace
