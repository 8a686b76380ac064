// The stored window definition reader.
#include "Definition.h"

#include <cctype>

#include "Text.h"

// what() carries the position in front, as in "3:7: expected a name", while Message() keeps the
// bare text. TApplication::AddForm puts the resource name and a colon before what(), so the error
// box shows resource, line, column and message in a row.
DefinitionError::DefinitionError(SourcePosition where, const std::string& message)
    : Error(std::to_string(where.Line) + ":" + std::to_string(where.Column) + ": " + message),
      where_(where),
      message_(message)
{
}

// The lambda runs at once, so the parts are joined before the other constructor is called. They
// are views, often into temporaries such as a std::to_string result, which live until the end of
// the throwing expression.
DefinitionError::DefinitionError(SourcePosition where,
                                 std::initializer_list<std::string_view> message)
    : DefinitionError(where, [message] {
        std::string joined;
        for (const std::string_view part : message)
          joined += part;
        return joined;
      }())
{
}

std::string_view KindName(const PropertyValue& value) noexcept
{
  // The order must follow the alternatives of PropertyValue: an Identifier has index 3 and gives
  // "an identifier".
  constexpr std::string_view names[] = {"an integer", "a string", "a boolean", "an identifier",
                                        "a set"};
  return names[value.index()];
}

namespace {

// The cast matters: a byte of 0x80 or more may be a negative char, which std::isalpha does not
// accept.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether `object` already has a property or a child of this name. An object has a few: a scan
// is less code than an index.
bool Holds(const ObjectDefinition& object, std::string_view name)
{
  for (const auto& property : object.Properties)
    if (property.Name == name)
      return true;
  for (const auto& child : object.Children)
    if (child.Name == name)
      return true;
  return false;
}

// A recursive-descent reader that goes through the text once, looking one character ahead. File
// reads the root through Object, which calls itself for children and ValueAt for property values.
// The first fault throws and leaves the position and depth where they were, so a reader serves for
// one text.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  ObjectDefinition File()
  {
    Skip();
    if (AtEnd())
      Fail("the definition is empty");
    const SourcePosition rootAt = Here();
    ObjectDefinition root = Object(Name(), rootAt);
    Skip();
    if (!AtEnd())
      Fail("unexpected text after the definition's closing '}'");
    return root;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  // The '\0' given at the end is no digit, name character or punctuation, so loops that test Peek
  // stop there without a check of their own.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  SourcePosition Here() const { return {line_, column_}; }

  [[noreturn]] void Fail(std::initializer_list<std::string_view> message) const
  {
    throw DefinitionError(Here(), message);
  }
  [[noreturn]] void Fail(std::string_view message) const { Fail({message}); }

  // Must not be called at the end, as the index is unchecked. Every move goes through here, which
  // keeps line and column in step with pos_.
  void Advance()
  {
    const char c = text_[pos_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column_;  // columns count characters, not the bytes of their UTF-8 form
    }
  }

  void Skip()
  {
    while (!AtEnd()) {
      const char c = Peek();
      if (c == '#') {
        while (!AtEnd() && Peek() != '\n')
          Advance();
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        Advance();
      } else {
        return;
      }
    }
  }

  void Expect(char c, const char* what)
  {
    Skip();
    if (Peek() != c)
      Fail({"expected ", what});
    Advance();
  }

  std::string Name()
  {
    Skip();
    if (!IsIdentStart(Peek()))
      Fail("expected a name");
    std::string name;
    while (IsIdentChar(Peek())) {
      name += Peek();
      Advance();
    }
    return name;
  }

  ObjectDefinition Object(std::string name, SourcePosition nameAt)
  {
    // Objects are read by recursion: a bound keeps any text from exhausting the stack.
    if (++depth_ > MaxObjectDepth)
      throw DefinitionError(nameAt, {"objects nested too deep (at most ",
                                     std::to_string(MaxObjectDepth), " levels)"});
    ObjectDefinition object;
    object.Name = std::move(name);
    object.NameAt = nameAt;
    Expect(':', "':' and a class name after the object's name");
    Skip();
    object.ClassAt = Here();
    object.ClassName = Name();
    Expect('{', "'{' to open the object");

    for (;;) {
      Skip();
      if (AtEnd())
        Fail({"missing '}' to close object ", object.Name});
      if (Peek() == '}') {
        Advance();
        // Undone only when an object closes, so depth_ counts the open objects, not all those
        // read: siblings do not add up.
        --depth_;
        return object;
      }
      const SourcePosition memberAt = Here();
      // Only what follows the name tells a child (':') from a property ('.' or '='), so the name
      // and its position are taken first.
      std::string member = Name();
      Skip();
      if (Peek() == ':') {
        ObjectDefinition child = Object(std::move(member), memberAt);
        if (Holds(object, child.Name))
          throw DefinitionError(memberAt, {"'", child.Name, "' is defined twice"});
        object.Children.push_back(std::move(child));
        continue;
      }
      // A dotted name is stored flat, as the single string "Font.Style"; only properties may have
      // one.
      while (Peek() == '.') {
        Advance();
        member += '.';
        member += Name();
        Skip();
      }
      if (Peek() != '=')
        Fail({"expected '=' after property ", member});
      Advance();
      if (Holds(object, member))
        throw DefinitionError(memberAt, {"'", member, "' is set twice"});
      Skip();
      // Taken before ValueAt moves on. No separator is needed after a value: the loop simply skips
      // blanks and reads the next member.
      const SourcePosition valueAt = Here();
      object.Properties.push_back(
          PropertyDefinition{std::move(member), ValueAt(), memberAt, valueAt});
    }
  }

  PropertyValue ValueAt()
  {
    const char c = Peek();
    if (c == '"')
      return String();
    if (c == '[')
      return Set();
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c)))
      return Integer();
    if (IsIdentStart(c)) {
      std::string name = Name();
      // Case counts: "True" becomes an Identifier, not a boolean.
      if (name == "true" || name == "false")
        return name == "true";
      return Identifier{std::move(name)};
    }
    Fail("expected a value: a number, a string, a name, true, false or [...]");
  }

  std::int64_t Integer()
  {
    const SourcePosition start = Here();
    const bool negative = Peek() == '-';
    if (negative)
      Advance();
    if (!std::isdigit(static_cast<unsigned char>(Peek())))
      Fail("expected digits");
    std::uint64_t magnitude = 0;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(Peek() - '0');
      // The limit is one higher for negatives: -2147483648 passes, 2147483648 does not. Testing
      // after each digit also keeps magnitude far from overflowing 64 bits.
      if (magnitude > 0x7FFFFFFFu + std::uint64_t{negative})
        throw DefinitionError(start, "number out of range");
      Advance();
    }
    // Without this, "12px" would be read as 12 followed by a member named px.
    if (IsIdentChar(Peek()))
      Fail("unexpected character in a number");
    const auto value = static_cast<std::int64_t>(magnitude);
    return negative ? -value : value;
  }

  IdentifierSet Set()
  {
    Advance();
    IdentifierSet set;
    Skip();
    if (Peek() == ']') {
      Advance();
      return set;
    }
    for (;;) {
      // Name insists on an identifier, so a trailing comma as in "[fsBold,]" is refused. Repeated
      // names are kept.
      set.Names.push_back(Name());
      Skip();
      if (Peek() == ']') {
        Advance();
        return set;
      }
      Expect(',', "',' or ']' in a set");
    }
  }

  std::u16string String()
  {
    const SourcePosition start = Here();
    Advance();
    std::string bytes;
    for (;;) {
      if (AtEnd() || Peek() == '\n')
        Fail("unterminated string");
      const char c = Peek();
      // Unsigned, so that the bytes of non-ASCII characters are not taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
        Fail("control character in a string");
      Advance();
      if (c == '"')
        break;
      if (c == '\\') {
        if (Peek() != '"' && Peek() != '\\')
          Fail("unknown escape; only \\\" and \\\\ are allowed");
        bytes += Peek();
        Advance();
        // Skips the test for the closing quote, so an escaped quote stays in the text.
        continue;
      }
      bytes += c;
    }
    std::size_t invalid = 0;
    std::u16string text = Utf8ToUtf16(bytes, &invalid);
    // npos means that no invalid byte was found. The fault is reported at the opening quote, since
    // the bytes are converted only once the string is complete.
    if (invalid != std::string_view::npos)
      throw DefinitionError(start, "invalid UTF-8 in this string");
    return text;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
  int depth_ = 0;
};

}  // namespace

ObjectDefinition ReadDefinition(std::string_view text)
{
  // The tree holds its own copies of names and values, so it may outlive the text.
  Reader reader(text);
  return reader.File();
}
