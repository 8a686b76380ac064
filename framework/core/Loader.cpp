// Applies a stored definition to a root component.
#include "Loader.h"

#include <string>
#include <variant>
#include <vector>

#include "Component.h"
#include "KeyedTable.h"
#include "Published.h"

namespace {

// Walks a definition depth first, starting at the root object. The constructor collects the root's
// published names once; Root applies the root's own properties, then Child creates, names, binds
// and fills one component at a time and recurses into its children. Loaded is called only after
// the whole tree has been applied, so an error anywhere in the definition means that no component
// receives it. Fields and event methods are looked up in the root's names at every depth.
class Loading {
 public:
  Loading(TComponent& root, std::span<const ComponentClass> classes)
      : root_(root), classes_(classes)
  {
    root.Publish(rootNames_);
  }

  void Root(const ObjectDefinition& definition)
  {
    if (definition.ClassName != root_.ClassName())
      throw DefinitionError(definition.ClassAt,
                            {"the definition is for class ", definition.ClassName,
                             ", but the object is a ", root_.ClassName()});
    root_.SetName(definition.Name);
    Apply(definition, rootNames_);
    for (const auto& child : definition.Children)
      Child(child);
    // Creation order puts a component before those nested in it; the root comes last, when all the
    // others have been told.
    for (TComponent* component : created_)
      component->Loaded();
    root_.Loaded();
  }

 private:
  void Child(const ObjectDefinition& definition)
  {
    const ComponentClass* type = nullptr;
    // The scan does not stop at a match, so of two classes with the same name the later one is
    // taken.
    for (const auto& candidate : classes_)
      if (candidate.Name == definition.ClassName)
        type = &candidate;
    if (!type)
      throw DefinitionError(definition.ClassAt, {"unknown class ", definition.ClassName});
    // Every component belongs to the root, so a name may be used once at any depth.
    if (!names_.Set(definition.Name, {}))
      throw DefinitionError(definition.NameAt, {"'", definition.Name, "' is defined twice"});
    // Looked up before anything is created, so a missing field leaves no component behind for this
    // definition.
    const Published::Field* field = rootNames_.FindField(definition.Name);
    if (!field)
      throw DefinitionError(definition.NameAt,
                            {root_.ClassName(), " has no field ", definition.Name});

    TComponent& component = root_.InsertComponent(type->Create(root_));
    component.SetName(definition.Name);
    // Bind compares the class too: on a mismatch it sets the root's field to null, while the
    // component, already inserted, stays with the root.
    if (!field->Bind(component))
      throw DefinitionError(definition.ClassAt,
                            {"field ", definition.Name, " holds a ", field->ClassName, ", not a ",
                             definition.ClassName});
    created_.push_back(&component);

    Published names;
    component.Publish(names);
    Apply(definition, names);
    for (const auto& child : definition.Children)
      Child(child);
  }

  void Apply(const ObjectDefinition& definition, const Published& names)
  {
    for (const auto& property : definition.Properties) {
      // Properties are searched first, so a name published both ways is taken as a property.
      if (const auto* setter = names.FindProperty(property.Name)) {
        (*setter)(property);
      } else if (TNotifyEvent* event = names.FindEvent(property.Name)) {
        const auto* handler = std::get_if<Identifier>(&property.Value);
        if (!handler)
          throw DefinitionError(property.ValueAt, {property.Name, " needs the name of a method"});
        // The method is looked up on the root even when the event is a child's. The event gets a
        // copy of the handler, which therefore outlives this table.
        const TNotifyEvent* method = rootNames_.FindMethod(handler->Name);
        if (!method)
          throw DefinitionError(property.ValueAt,
                                {root_.ClassName(), " has no method ", handler->Name});
        *event = *method;
      } else {
        throw DefinitionError(property.NameAt,
                              {definition.ClassName, " has no property ", property.Name});
      }
    }
  }

  TComponent& root_;
  std::span<const ComponentClass> classes_;
  Published rootNames_;
  std::vector<TComponent*> created_;
  // Serves as a set: the monostate carries nothing, and Set returning false is what reveals a
  // repeated name.
  KeyedTable<std::string, std::monostate> names_;
};

}  // namespace

void LoadComponent(TComponent& root, const ObjectDefinition& definition,
                   std::span<const ComponentClass> classes)
{
  Loading(root, classes).Root(definition);
}
