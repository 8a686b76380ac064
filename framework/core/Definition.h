// The stored window definition: a small text format, read by a pure function into a tree.
//
//   # comment
//   Form1 : TForm1 {
//     Caption = "Form1"            # string, UTF-8, escapes \" and \\ only
//     ClientWidth = 286            # integer
//     Font.Style = []              # set of identifiers
//     OldCreateOrder = false       # true or false
//     Color = clBtnFace            # identifier
//     TrayIcon1 : TTrayIcon { Visible = true  OnClick = TrayIcon1Click }
//   }
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Error.h"

struct SourcePosition {
  int Line = 0;
  int Column = 0;
};

// Any fault in a definition, located at the line and column where it was found.
class DefinitionError : public Error {
 public:
  DefinitionError(SourcePosition where, const std::string& message);
  // The message is the parts joined: built once here rather than at every place that fails.
  DefinitionError(SourcePosition where, std::initializer_list<std::string_view> message);
  SourcePosition Where() const noexcept { return where_; }
  const std::string& Message() const noexcept { return message_; }

 private:
  SourcePosition where_;
  std::string message_;
};

struct Identifier {
  std::string Name;
  bool operator==(const Identifier&) const = default;
};
struct IdentifierSet {
  std::vector<std::string> Names;
  bool operator==(const IdentifierSet&) const = default;
};
using PropertyValue = std::variant<std::int64_t, std::u16string, bool, Identifier, IdentifierSet>;

struct PropertyDefinition {
  std::string Name;
  PropertyValue Value;
  SourcePosition NameAt;
  SourcePosition ValueAt;
};

struct ObjectDefinition {
  std::string Name;
  std::string ClassName;
  SourcePosition NameAt;
  SourcePosition ClassAt;
  std::vector<PropertyDefinition> Properties;
  std::vector<ObjectDefinition> Children;
};

// How deep objects may nest, the root counting as the first level.
inline constexpr int MaxObjectDepth = 64;

// Reads one definition; throws DefinitionError for anything malformed.
ObjectDefinition ReadDefinition(std::string_view text);

// What a value is called in error messages ("an integer", "a string", ...).
std::string_view KindName(const PropertyValue& value) noexcept;
