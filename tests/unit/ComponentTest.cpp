// The ownership tree: who frees owned components, when and in what order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Component.h"
#include "Error.h"

namespace {

// Writes its name to a shared log when freed.
class Probe : public TComponent {
 public:
  // The log is held by reference and written to by the destructor, so it must outlive the probe.
  Probe(TComponent* owner, std::string name, std::vector<std::string>& log)
      : TComponent(owner), log_(log)
  {
    SetName(std::move(name));
  }
  // A derived destructor body runs before the base class destructor, so Name() can still be read
  // here, and an owner's entry comes ahead of those of the components it owns.
  ~Probe() override { log_.push_back(Name()); }
  std::string_view ClassName() const override { return "TProbe"; }

 private:
  std::vector<std::string>& log_;
};

class Ownership : public ::testing::Test {
 protected:
  // The probe is built with the same owner it is then inserted into, because InsertComponent
  // throws for any other owner or for none. The returned reference is to the component the owner
  // now holds, so it is valid only while that owner keeps it.
  Probe& Add(TComponent& owner, const std::string& name)
  {
    return static_cast<Probe&>(owner.InsertComponent(std::make_unique<Probe>(&owner, name, freed)));
  }

  std::vector<std::string> freed;
};

TEST_F(Ownership, OwnerFreesComponentsOnceLastInsertedFirst)
{
  {
    // The inner block ends the root's life before the log is checked; the fixture's log lives on.
    Probe root(nullptr, "root", freed);
    Add(root, "a");
    Add(root, "b");
    Add(root, "c");
    EXPECT_TRUE(freed.empty());
  }
  EXPECT_EQ(freed, (std::vector<std::string>{"root", "c", "b", "a"}));
}

TEST_F(Ownership, NestedOwnersFreeTheirOwnComponents)
{
  {
    Probe root(nullptr, "root", freed);
    // Inserted before b, so a and its whole subtree are freed after b and b1.
    Probe& a = Add(root, "a");
    Add(a, "a1");
    Add(a, "a2");
    Probe& b = Add(root, "b");
    Add(b, "b1");
  }
  // Each component's own destructor runs before it frees what it owns.
  EXPECT_EQ(freed, (std::vector<std::string>{"root", "b", "b1", "a", "a2", "a1"}));
}

TEST_F(Ownership, ComponentsAreListedInInsertionOrder)
{
  Probe root(nullptr, "root", freed);
  Probe& a = Add(root, "a");
  Probe& b = Add(root, "b");
  // An assertion that stops the test, so the indexed reads below are not made on a shorter list.
  ASSERT_EQ(root.ComponentCount(), 2u);
  EXPECT_EQ(&root.Components(0), &a);
  EXPECT_EQ(&root.Components(1), &b);
  EXPECT_EQ(a.Owner(), &root);
}

TEST_F(Ownership, InsertRefusesAComponentOwnedByAnother)
{
  {
    // Locals are destroyed in reverse order of declaration, which is why "other" precedes "root"
    // in the final log.
    Probe root(nullptr, "root", freed);
    Probe other(nullptr, "other", freed);
    // Naming an owner in the constructor does not list the component there: the count of other
    // stays 0 after this refusal. Only InsertComponent adds to the list.
    EXPECT_THROW(root.InsertComponent(std::make_unique<Probe>(&other, "stray", freed)), Error);
    EXPECT_THROW(root.InsertComponent(std::make_unique<Probe>(nullptr, "orphan", freed)), Error);
    EXPECT_THROW(root.InsertComponent(nullptr), Error);
    EXPECT_EQ(root.ComponentCount(), 0u);
    EXPECT_EQ(other.ComponentCount(), 0u);
    // A refused component is freed by the refusal, not kept anywhere.
    EXPECT_EQ(freed, (std::vector<std::string>{"stray", "orphan"}));
  }
  EXPECT_EQ(freed, (std::vector<std::string>{"stray", "orphan", "other", "root"}));
}

}  // namespace
