// The names a stored definition may use.
#include "Published.h"

namespace {

// Turns the parsed value of a property line into the type a component wants, and keeps the tables
// that map names to setters, events, fields and methods. The typed publishers wrap a reference to
// the component's variable in a setter, which calls the matching value reader when a definition is
// applied. The variable must therefore outlive the table. A reader that rejects the value throws
// before the assignment, so the variable keeps what it held.
[[noreturn]] void WrongKind(const PropertyDefinition& property, std::string_view wanted)
{
  throw DefinitionError(property.ValueAt,
                        {property.Name, " needs ", wanted, ", not ", KindName(property.Value)});
}

// Matches the stored kind exactly and converts nothing. The reference points into `property` and
// lives no longer than its value does.
template <class T>
const T& As(const PropertyDefinition& property, std::string_view wanted)
{
  if (const T* value = std::get_if<T>(&property.Value))
    return *value;
  WrongKind(property, wanted);
}

// Names are compared exactly, case included, and the first match wins. The list of known names
// grows during the search, so it is complete just when nothing matched and the error needs it.
int Pick(const PropertyDefinition& property, const std::string& name, Choices choices)
{
  std::string known;
  for (const auto& [choice, value] : choices) {
    if (choice == name)
      return value;
    known += known.empty() ? "" : ", ";
    known += choice;
  }
  throw DefinitionError(property.ValueAt, {"'", name, "' is not a value of ", property.Name,
                                           " (one of: ", known, ")"});
}

}  // namespace

int IntegerValue(const PropertyDefinition& property, int minimum, int maximum)
{
  // Compared as 64 bits before narrowing, so a huge number cannot wrap into the range. Both limits
  // are allowed: with 0..100, 100 passes and 101 throws.
  const std::int64_t value = As<std::int64_t>(property, "an integer");
  if (value < minimum || value > maximum)
    throw DefinitionError(
        property.ValueAt,
        {property.Name, " must lie in ", std::to_string(minimum), "..", std::to_string(maximum)});
  return static_cast<int>(value);
}

const std::u16string& TextValue(const PropertyDefinition& property)
{
  return As<std::u16string>(property, "a string");
}

bool BooleanValue(const PropertyDefinition& property)
{
  return As<bool>(property, "true or false");
}

int ChoiceValue(const PropertyDefinition& property, Choices choices)
{
  return Pick(property, As<Identifier>(property, "a name").Name, choices);
}

unsigned FlagsValue(const PropertyDefinition& property, Choices choices)
{
  // An empty set gives 0, and a repeated name changes nothing: choices worth 1 and 4 combine to 5.
  // One unknown name rejects the whole set.
  unsigned flags = 0;
  for (const auto& flag : As<IdentifierSet>(property, "a set [...]").Names)
    flags |= static_cast<unsigned>(Pick(property, flag, choices));
  return flags;
}

void Published::Property(std::string_view name, Setter setter)
{
  // A name published again replaces the earlier setter, so a derived class that publishes after
  // its base has the last word.
  properties_.Set(name, std::move(setter));
}

void Published::Integer(std::string_view name, int& target, int minimum, int maximum)
{
  Property(name, [&target, minimum, maximum](const PropertyDefinition& property) {
    target = IntegerValue(property, minimum, maximum);
  });
}

void Published::Text(std::string_view name, std::u16string& target)
{
  Property(name, [&target](const PropertyDefinition& property) { target = TextValue(property); });
}

void Published::Boolean(std::string_view name, bool& target)
{
  Property(name,
           [&target](const PropertyDefinition& property) { target = BooleanValue(property); });
}

void Published::Choice(std::string_view name, int& target, Choices choices)
{
  // The span is copied into the setter but not the table behind it, which must still exist when
  // the setter runs.
  Property(name, [&target, choices](const PropertyDefinition& property) {
    target = ChoiceValue(property, choices);
  });
}

void Published::Flags(std::string_view name, unsigned& target, Choices choices)
{
  Property(name, [&target, choices](const PropertyDefinition& property) {
    target = FlagsValue(property, choices);
  });
}

// Stores the event's address, not its present handler, so that assigning through FindEvent's
// result changes the component itself.
void Published::Event(std::string_view name, TNotifyEvent& target) { events_.Set(name, &target); }

void Published::Method(std::string_view name, TNotifyEvent handler)
{
  methods_.Set(name, std::move(handler));
}

const Published::Setter* Published::FindProperty(std::string_view name) const
{
  return properties_.Find(name);
}

TNotifyEvent* Published::FindEvent(std::string_view name) const
{
  // The table's values are pointers themselves, so Find returns a pointer to a pointer; an unknown
  // name must be caught before it is followed.
  TNotifyEvent* const* event = events_.Find(name);
  return event ? *event : nullptr;
}

const Published::Field* Published::FindField(std::string_view name) const
{
  return fields_.Find(name);
}

const TNotifyEvent* Published::FindMethod(std::string_view name) const
{
  return methods_.Find(name);
}
