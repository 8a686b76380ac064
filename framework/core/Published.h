// The names a stored definition may use: a component's properties and events, and on the root
// of a definition the fields that receive created components and the methods events bind to.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "Component.h"
#include "Definition.h"
#include "KeyedTable.h"

using TNotifyEvent = std::function<void(TComponent* Sender)>;
using Choices = std::span<const std::pair<std::string_view, int>>;

// One property line's value, read as the kind a property wants; each throws DefinitionError,
// at the value, when it is of another kind or out of range.
int IntegerValue(const PropertyDefinition& property, int minimum, int maximum);
const std::u16string& TextValue(const PropertyDefinition& property);
bool BooleanValue(const PropertyDefinition& property);
int ChoiceValue(const PropertyDefinition& property, Choices choices);
unsigned FlagsValue(const PropertyDefinition& property, Choices choices);

// The names are kept, not copied: literals, as the properties' own are.
class Published {
 public:
  // A setter reads the value of one property line and throws DefinitionError if it is wrong.
  using Setter = std::function<void(const PropertyDefinition&)>;

  struct Field {
    std::string_view ClassName;
    std::function<bool(TComponent&)> Bind;  // false when the component is not of ClassName
  };

  void Property(std::string_view name, Setter setter);
  void Integer(std::string_view name, int& target, int minimum, int maximum);
  void Text(std::string_view name, std::u16string& target);
  void Boolean(std::string_view name, bool& target);
  // The choices are kept, not copied: a static table.
  void Choice(std::string_view name, int& target, Choices choices);
  void Flags(std::string_view name, unsigned& target, Choices choices);
  void Event(std::string_view name, TNotifyEvent& target);

  // Components are made only from a table of classes by name, so the one named as T is a T:
  // no run-time type information is asked for.
  template <class T>
  void FieldOf(std::string_view name, T*& slot)
  {
    fields_.Set(name, Field{T::StaticClassName, [&slot](TComponent& component) {
                              slot = component.ClassName() == T::StaticClassName
                                         ? static_cast<T*>(&component)
                                         : nullptr;
                              return slot != nullptr;
                            }});
  }
  void Method(std::string_view name, TNotifyEvent handler);

  const Setter* FindProperty(std::string_view name) const;
  TNotifyEvent* FindEvent(std::string_view name) const;
  const Field* FindField(std::string_view name) const;
  const TNotifyEvent* FindMethod(std::string_view name) const;

 private:
  KeyedTable<std::string_view, Setter> properties_;
  KeyedTable<std::string_view, TNotifyEvent*> events_;
  KeyedTable<std::string_view, Field> fields_;
  KeyedTable<std::string_view, TNotifyEvent> methods_;
};
