// Applying a stored definition: properties, created components, bound events, and every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "CaseName.h"
#include "Classes.h"
#include "Definition.h"
#include "Loader.h"
#include "Published.h"
#include "SourceFiles.h"
#include "TrayIcon.h"
#include "Unit1.h"

namespace {

// Loads the definition file from the source tree with the framework's class table, so a change to
// that file's names, sizes or handler must be matched here.
TEST(LoadForm1, AppliesTheMainWindowDefinition)
{
  // No window is attached in this test: the values come straight from loading, and the clicks
  // below change only the form's own idea of being visible.
  TForm1 form(nullptr);
  LoadComponent(form, ReadDefinition(ReadSourceFile(Form1DefinitionFile)), FrameworkClasses());

  EXPECT_EQ(form.Name(), "Form1");
  EXPECT_EQ(form.Caption(), u"Form1");
  EXPECT_EQ(form.ClientWidth(), 286);
  EXPECT_EQ(form.ClientHeight(), 75);

  // Both are asserted rather than expected, since the lines below dereference the field and index
  // the first component.
  ASSERT_NE(form.TrayIcon1, nullptr);
  ASSERT_EQ(form.ComponentCount(), 1u);
  // The field and the list of owned components must lead to one object; a second icon made for the
  // field would pass the null check above.
  EXPECT_EQ(&form.Components(0), form.TrayIcon1);
  EXPECT_EQ(form.TrayIcon1->Owner(), &form);
  EXPECT_EQ(form.TrayIcon1->Name(), "TrayIcon1");
  EXPECT_TRUE(form.TrayIcon1->Visible());

  // An event that was not bound stops the test here, before it is called.
  ASSERT_TRUE(form.TrayIcon1->OnClick);
  // The clicks are judged against the starting state, so the test holds whether the form starts
  // visible or hidden: one click must change it and a second must bring it back.
  const bool before = form.Visible();
  form.TrayIcon1->OnClick(form.TrayIcon1);
  EXPECT_NE(form.Visible(), before);
  form.TrayIcon1->OnClick(form.TrayIcon1);
  EXPECT_EQ(form.Visible(), before);
}

// Values the form stores no use for are accepted when right, and refused like any other when
// wrong (the faults below).
TEST(LoadForm1, AcceptsUnusedValuesOfTheRightKind)
{
  // Nothing is read back, because the only promise here is that loading does not throw. The text
  // mixes negative numbers, names, a dotted property, a string and a set, so several kinds of
  // value are covered at once.
  TForm1 form(nullptr);
  EXPECT_NO_THROW(
      LoadComponent(form,
                    ReadDefinition("Form1 : TForm1 {\n"
                                   "  Left = -20  Top = 30000\n"
                                   "  OldCreateOrder = true  TextHeight = 16\n"
                                   "  Font.Charset = ANSI_CHARSET  Font.Color = clWindow\n"
                                   "  Font.Height = -13  Font.Name = \"Segoe UI\"\n"
                                   "  Font.Style = [fsBold, fsUnderline]\n"
                                   "}"),
                    FrameworkClasses()));
}

// One faulty definition and the exact refusal it must cause. Name becomes the test's name, so it
// has to be unique among the rows.
struct LoadFault {
  const char* Name;
  std::string Text;
  // Lines and columns count from 1. A wrong value is reported where the value starts: in "
  // ClientWidth = ..." the name takes columns 3 to 13 and the value starts at 17. An unknown
  // property or field is reported at its name, an unknown class at the class name, and an unknown
  // flag at the set's opening bracket rather than at the flag.
  int Line;
  int Column;
  const char* Message;  // so that the right fault is found at that place
};

class Form1Fault : public ::testing::TestWithParam<LoadFault> {};

// Reading and loading are kept apart, so that only an error from the loader can satisfy a row.
TEST_P(Form1Fault, IsReportedWhereItIs)
{
  const auto& c = GetParam();
  // Read outside the try block: a text that fails to parse ends the test with an uncaught
  // exception instead of passing for the loader's refusal.
  const ObjectDefinition definition = ReadDefinition(c.Text);
  TForm1 form(nullptr);
  try {
    LoadComponent(form, definition, FrameworkClasses());
    // Reached only if loading did not throw. It records a failure, as the checks in the handler
    // would otherwise be skipped and the row would pass.
    ADD_FAILURE() << "loaded without error";
  } catch (const DefinitionError& error) {
    EXPECT_EQ(error.Where().Line, c.Line) << error.what();
    EXPECT_EQ(error.Where().Column, c.Column) << error.what();
    EXPECT_EQ(error.Message(), c.Message);
  }
}

// Each text reads without fault; the loader must refuse it.
INSTANTIATE_TEST_SUITE_P(
    Faults, Form1Fault,
    ::testing::Values(
        LoadFault{"WrongRootClass", "Form1 : TForm2 {}", 1, 9,
                  "the definition is for class TForm2, but the object is a TForm1"},
        LoadFault{"UnknownProperty", "Form1 : TForm1 {\n  Captoin = \"x\"\n}", 2, 3,
                  "TForm1 has no property Captoin"},
        LoadFault{"IntegerGivenString", "Form1 : TForm1 {\n  ClientWidth = \"286\"\n}", 2, 17,
                  "ClientWidth needs an integer, not a string"},
        LoadFault{"StringGivenInteger", "Form1 : TForm1 {\n  Caption = 5\n}", 2, 13,
                  "Caption needs a string, not an integer"},
        LoadFault{"BooleanGivenInteger", "Form1 : TForm1 {\n  OldCreateOrder = 0\n}", 2, 20,
                  "OldCreateOrder needs true or false, not an integer"},
        LoadFault{"ChoiceGivenString", "Form1 : TForm1 {\n  Color = \"clBtnFace\"\n}", 2, 11,
                  "Color needs a name, not a string"},
        LoadFault{"FlagsGivenName", "Form1 : TForm1 {\n  Font.Style = fsBold\n}", 2, 16,
                  "Font.Style needs a set [...], not an identifier"},
        LoadFault{"AboveRange", "Form1 : TForm1 {\n  ClientWidth = 32768\n}", 2, 17,
                  "ClientWidth must lie in 0..32767"},
        LoadFault{"BelowRange", "Form1 : TForm1 {\n  ClientHeight = -1\n}", 2, 18,
                  "ClientHeight must lie in 0..32767"},
        LoadFault{"ZeroPixelsPerInch", "Form1 : TForm1 {\n  PixelsPerInch = 0\n}", 2, 19,
                  "PixelsPerInch must lie in 1..10000"},
        LoadFault{"UnknownChoice", "Form1 : TForm1 {\n  Color = clNope\n}", 2, 11,
                  "'clNope' is not a value of Color (one of: clBtnFace, clWindow, clWindowText)"},
        LoadFault{"UnknownFlag", "Form1 : TForm1 {\n  Font.Style = [fsBold, fsNope]\n}", 2, 16,
                  "'fsNope' is not a value of Font.Style (one of: fsBold, fsItalic, fsUnderline, "
                  "fsStrikeOut)"},
        LoadFault{"LeftGivenString", "Form1 : TForm1 {\n  Left = \"0\"\n}", 2, 10,
                  "Left needs an integer, not a string"},
        LoadFault{"TopBeyondRange", "Form1 : TForm1 {\n  Top = 40000\n}", 2, 9,
                  "Top must lie in -32767..32767"},
        LoadFault{"ZeroTextHeight", "Form1 : TForm1 {\n  TextHeight = 0\n}", 2, 16,
                  "TextHeight must lie in 1..1000"},
        LoadFault{"UnknownCharset", "Form1 : TForm1 {\n  Font.Charset = KLINGON_CHARSET\n}", 2, 18,
                  "'KLINGON_CHARSET' is not a value of Font.Charset (one of: ANSI_CHARSET, "
                  "DEFAULT_CHARSET)"},
        LoadFault{"FontNameGivenInteger", "Form1 : TForm1 {\n  Font.Name = 5\n}", 2, 15,
                  "Font.Name needs a string, not an integer"},
        LoadFault{"UnknownClass", "Form1 : TForm1 {\n  TrayIcon1 : TTrayIcon2 {}\n}", 2, 15,
                  "unknown class TTrayIcon2"},
        LoadFault{"UnknownField", "Form1 : TForm1 {\n  TrayIcon2 : TTrayIcon {}\n}", 2, 3,
                  "TForm1 has no field TrayIcon2"},
        LoadFault{"UnknownPropertyOfChild",
                  "Form1 : TForm1 {\n  TrayIcon1 : TTrayIcon { Blink = true }\n}", 2, 27,
                  "TTrayIcon has no property Blink"},
        LoadFault{"ChildValueOfWrongKind",
                  "Form1 : TForm1 {\n  TrayIcon1 : TTrayIcon { Visible = 1 }\n}", 2, 37,
                  "Visible needs true or false, not an integer"},
        LoadFault{"UnknownHandler",
                  "Form1 : TForm1 {\n  TrayIcon1 : TTrayIcon {\n    OnClick = Nope\n  }\n}", 3, 15,
                  "TForm1 has no method Nope"},
        LoadFault{
            "HandlerGivenString",
            "Form1 : TForm1 {\n  TrayIcon1 : TTrayIcon {\n    OnClick = \"TrayIcon1Click\"\n  }\n}",
            3, 15, "OnClick needs the name of a method"},
        LoadFault{"HandlerGivenSet",
                  "Form1 : TForm1 {\n  TrayIcon1 : TTrayIcon {\n    OnClick = []\n  }\n}", 3, 15,
                  "OnClick needs the name of a method"}),
    CaseName());

// The faults above sit just outside each range; a value at either end of it is a value.
struct IntegerRange {
  // The property as written in a definition, dots included. The generator at the end of the
  // instantiation turns it into a test name.
  const char* Name;
  int Minimum;
  int Maximum;
  // Null for a property that is only checked for being accepted. The default lets such a row stop
  // after its two bounds.
  int (TCustomForm::*ReadBack)() const noexcept = nullptr;  // where the form keeps the value
};

class Form1IntegerRange : public ::testing::TestWithParam<IntegerRange> {};

// Together with the fault rows this pins a limit from both sides: ClientWidth takes 32767 here and
// is refused at 32768 above.
TEST_P(Form1IntegerRange, TakesBothEnds)
{
  const auto& range = GetParam();
  for (const int value : {range.Minimum, range.Maximum}) {
    // For Left at its lower end this gives "Form1 : TForm1 {", then "  Left = -32767", then "}".
    const std::string text =
        std::string("Form1 : TForm1 {\n  ") + range.Name + " = " + std::to_string(value) + "\n}";
    // Both ends run in one test, so the trace tells which text a failure belongs to.
    SCOPED_TRACE(text);
    // A new form for each value, so the second load cannot pass on what the first one left behind.
    TForm1 form(nullptr);
    EXPECT_NO_THROW(LoadComponent(form, ReadDefinition(text), FrameworkClasses()));
    if (range.ReadBack) {
      EXPECT_EQ((form.*range.ReadBack)(), value);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, Form1IntegerRange,
    ::testing::Values(IntegerRange{"ClientWidth", 0, 32767, &TCustomForm::ClientWidth},
                      IntegerRange{"ClientHeight", 0, 32767, &TCustomForm::ClientHeight},
                      IntegerRange{"PixelsPerInch", 1, 10000}, IntegerRange{"Left", -32767, 32767},
                      IntegerRange{"Top", -32767, 32767}, IntegerRange{"TextHeight", 1, 1000},
                      IntegerRange{"Font.Height", -1000, 1000}),
    [](const ::testing::TestParamInfo<IntegerRange>& row) {
      // GoogleTest allows only letters, digits and underscores in these names, so the dot has to
      // go: "Font.Height" becomes "FontHeight".
      std::string name = row.param.Name;
      name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
      return name;
    });

// Every created component belongs to the root, so a name may be used once in the whole
// definition, not only once per object.
TEST(LoadForm1, RefusesANameUsedAgainAtAnotherLevel)
{
  TForm1 form(nullptr);
  try {
    LoadComponent(form,
                  ReadDefinition("Form1 : TForm1 {\n"
                                 "  TrayIcon1 : TTrayIcon {\n"
                                 "    TrayIcon1 : TTrayIcon { Visible = true }\n"
                                 "  }\n"
                                 "}"),
                  FrameworkClasses());
    // Should the load succeed, the message lists what the form owns and marks the component the
    // field points to. With two components of the same name, that shows which of them took the
    // field.
    std::string owned;
    for (std::size_t i = 0; i < form.ComponentCount(); ++i)
      owned += " " + form.Components(i).Name() +
               (&form.Components(i) == form.TrayIcon1 ? " (the field)" : "");
    ADD_FAILURE() << "loaded without error; the form owns:" << owned;
  } catch (const DefinitionError& error) {
    EXPECT_EQ(error.Where().Line, 3) << error.what();
    EXPECT_EQ(error.Where().Column, 5) << error.what();
    EXPECT_EQ(error.Message(), "'TrayIcon1' is defined twice");
  }
}

// Test-only classes: a widget with an event and a root with fields of two classes.
std::vector<std::string>* loadedLog = nullptr;

// Reports through the global log because the loader creates widgets through Make, which hands over
// an owner and nothing else.
class TWidget : public TComponent {
 public:
  // Static so that the class table can name the class without an object. ClassName returns the
  // same constant, which keeps the two from drifting apart.
  static constexpr std::string_view StaticClassName = "TWidget";
  using TComponent::TComponent;
  std::string_view ClassName() const override { return StaticClassName; }
  // Ties the names a definition may use to this object's members; a loaded value ends up in the
  // member named here.
  void Publish(Published& names) override
  {
    names.Text("Label", label);
    names.Event("OnPoke", OnPoke);
  }
  // Needs an owner, which Make supplies. The owner's component count at this moment goes into the
  // log, and does nothing when no log is set.
  void Loaded() override
  {
    // Whatever is loaded must already be all there: the root's properties and every component.
    if (loadedLog)
      loadedLog->push_back(Name() + " sees " + std::to_string(Owner()->ComponentCount()));
  }
  std::u16string label;
  TNotifyEvent OnPoke;
};

// Stands in for a form: it has no owner itself, owns what is loaded into it, and supplies both the
// fields and the handler that the definition names.
class TTestRoot : public TComponent {
 public:
  TTestRoot() : TComponent(nullptr) {}
  std::string_view ClassName() const override { return "TTestRoot"; }
  void Publish(Published& names) override
  {
    names.Integer("Size", size, 0, 10);
    // The pointer's type decides which class the field accepts: Icon takes a TTrayIcon, so a
    // TWidget under that name is refused.
    names.FieldOf("Icon", icon);
    names.FieldOf("First", first);
    names.FieldOf("Second", second);
    // The handler captures this root, so an event bound to it must not be called after the root is
    // gone. Storing the sender lets a test see both that it ran and for whom.
    names.Method("Poked", [this](TComponent* sender) { pokedBy = sender; });
  }
  // Logs the size rather than just the call, which shows that the root's own properties were set
  // by then.
  void Loaded() override
  {
    if (loadedLog)
      loadedLog->push_back("root, size " + std::to_string(size));
  }
  int size = 0;
  // These pointers do not own anything: the root frees the components as their owner. They stay
  // null until a definition fills them.
  TTrayIcon* icon = nullptr;
  TWidget* first = nullptr;
  TWidget* second = nullptr;
  TComponent* pokedBy = nullptr;
};

// Gives classes with different constructors' types one common function signature, so that a table
// can hold them. T must be constructible from a pointer to its owner.
template <class T>
std::unique_ptr<TComponent> Make(TComponent& owner)
{
  return std::make_unique<T>(&owner);
}

// Used in place of the framework's table. A class not listed here, such as TNothing below, is
// unknown to the loader.
const std::array<ComponentClass, 2> TestClasses{{
    {TWidget::StaticClassName, &Make<TWidget>},
    {TTrayIcon::StaticClassName, &Make<TTrayIcon>},
}};

class LoadTestRoot : public ::testing::Test {
 protected:
  // The log is global, so it is set for the length of one test only. The destructor's body runs
  // before the members are destroyed, so the pointer is cleared while the vector still exists.
  LoadTestRoot() { loadedLog = &loaded; }
  ~LoadTestRoot() override { loadedLog = nullptr; }

  // Returns a copy of the error so that a test can go on to inspect the root after the failed
  // load. Other exceptions are not caught and fail the test.
  DefinitionError LoadFailure(const std::string& text)
  {
    try {
      LoadComponent(root, ReadDefinition(text), TestClasses);
    } catch (const DefinitionError& error) {
      return error;
    }
    ADD_FAILURE() << "loaded without error";
    // Only there to return something after the failure is recorded; its empty message matches none
    // the tests expect.
    return DefinitionError({}, "");
  }

  // Declared before the root and so destroyed after it.
  std::vector<std::string> loaded;
  TTestRoot root;
};

// Size stands after both widgets in the text, yet everything must be in place before the first
// Loaded call: First already counts 2 components, and the root, told last, logs size 3.
TEST_F(LoadTestRoot, BindsFieldsAndEventsAndCallsLoadedLast)
{
  LoadComponent(root,
                ReadDefinition("R : TTestRoot {\n"
                               "  First : TWidget { Label = \"one\" OnPoke = Poked }\n"
                               "  Second : TWidget {}\n"
                               "  Size = 3\n"
                               "}"),
                TestClasses);
  ASSERT_NE(root.first, nullptr);
  ASSERT_NE(root.second, nullptr);
  EXPECT_EQ(root.first->label, u"one");
  EXPECT_EQ(root.first->Owner(), &root);
  EXPECT_EQ(root.second->Owner(), &root);
  EXPECT_EQ(root.icon, nullptr);
  EXPECT_FALSE(root.second->OnPoke);
  ASSERT_TRUE(root.first->OnPoke);
  // Poked belongs to the root but is fired through the widget, so the recorded sender must be
  // First and not the root.
  root.first->OnPoke(root.first);
  EXPECT_EQ(root.pokedBy, root.first);
  EXPECT_EQ(loaded, (std::vector<std::string>{"First sees 2", "Second sees 2", "root, size 3"}));
}

TEST_F(LoadTestRoot, RefusesAComponentOfAnotherClassForAField)
{
  const DefinitionError error = LoadFailure("R : TTestRoot {\n  Icon : TWidget {}\n}");
  EXPECT_EQ(error.Where().Line, 2);
  // Column 10 is where the class name starts, since the name Icon is a known field and only the
  // class is wrong.
  EXPECT_EQ(error.Where().Column, 10);
  EXPECT_EQ(error.Message(), "field Icon holds a TTrayIcon, not a TWidget");
  // The component exists by the time its class is refused, but the field must not be left pointing
  // to it.
  EXPECT_EQ(root.icon, nullptr);
  // What was created stays with the root, which frees it.
  EXPECT_EQ(root.ComponentCount(), 1u);
  EXPECT_TRUE(loaded.empty()) << "nothing is announced loaded when loading fails";
}

// A fault does not undo what came before it: First was created and its field filled before
// Second's class was looked up, and both must stay so.
TEST_F(LoadTestRoot, KeepsComponentsCreatedBeforeAFault)
{
  const DefinitionError error =
      LoadFailure("R : TTestRoot {\n  First : TWidget {}\n  Second : TNothing {}\n}");
  EXPECT_EQ(error.Where().Line, 3);
  EXPECT_EQ(error.Where().Column, 12);
  EXPECT_EQ(error.Message(), "unknown class TNothing");
  ASSERT_EQ(root.ComponentCount(), 1u);
  EXPECT_EQ(&root.Components(0), root.first);
}

}  // namespace
