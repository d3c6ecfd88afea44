/*
 * Checks how binding strings become bindings and when a binding fires. Each string goes through
 * ParseBinding, AddBinding or AddBindings into a UserInput made without a window, and the tests
 * read the result back through Bindings(): sorted codes, the Exact flag, modifier states and the
 * count of held keys. Matches then compares such a binding with a hand-written list of reported
 * codes. The default tables are checked the same way, by parsing them whole and by comparing the
 * two key schemes with each other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Input/Bindings.h"
#include "Input/UserInput.h"
#include "ScriptedDesk.h"

namespace {

using namespace input;
using input::testing::Code;

using input::testing::H;
using input::testing::P;
using input::testing::R;

// Bindings live in a UserInput; without a thread, without an event source.
class BindingsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetWindowSystem(); }
  UserInput user_{nullptr, false};
};

TEST(KeyNames, EveryCodeIsItsIndexAndTheMissingKeysAreRes) {
  // Both ends of a range are included, so {84, 86} stands for three codes. A code moved in or out
  // of the named keys has to be changed here as well.
  const std::pair<int, int> reserved[] = {{0, 0},     {84, 86},   {89, 99},   {103, 127}, {131, 155}, {158, 159},
                                          {161, 178}, {180, 180}, {182, 182}, {185, 196}, {198, 198}, {202, 202},
                                          {204, 204}, {206, 206}, {212, 218}, {222, 236}};
  std::set<int> expected;
  for (const auto& [first, last] : reserved) {
    for (int code = first; code <= last; ++code) expected.insert(code);
  }
  // Reserved entries share the name "res", so they are collected apart; the other names have to be
  // unique, since a name in a binding string is looked up to find its code.
  std::set<int> res;
  std::set<std::wstring> names;
  for (std::size_t i = 0; i < KeyCount; ++i) {
    EXPECT_EQ(KeyNames[i].Code, i);
    if (std::wstring(KeyNames[i].Name) == L"res") {
      res.insert(static_cast<int>(i));
    } else {
      EXPECT_TRUE(names.insert(KeyNames[i].Name).second) << "duplicate name at " << i;
    }
  }
  EXPECT_EQ(res, expected);
  EXPECT_EQ(names.size(), KeyCount - expected.size());
  EXPECT_EQ(Code(L"PADENTER", P), MakeInputCode(156, P));
  EXPECT_EQ(Code(L"JPOV270", P), MakeInputCode(279, P));
}

// The result and the list of codes are separate expectations: parsing stops at the first bad
// alternative but keeps those before it, and succeeds if at least one was kept.
struct ParseCase {
  const wchar_t* binding;
  bool result;
  std::vector<std::vector<InputCode>> codes;  // per binding added, sorted
  // One entry per binding added: 1 for an alternative that starts with ^, 0 for one that starts
  // with !.
  std::vector<int> exact;
};

TEST_F(BindingsTest, BindingStringsParseAsTheLanguageSays) {
  const ParseCase cases[] = {
      {L"!", true, {{}}, {0}},
      {L"", false, {}, {}},
      {L"x", false, {}, {}},
      {LR"(^\F5|bad)", true, {{Code(L"F5", P)}}, {1}},
      {LR"(bad|^\F5)", false, {}, {}},
      {LR"(!\F5|^\F6|!bad|^\F7)", true, {{Code(L"F5", P)}, {Code(L"F6", P)}}, {0, 1}},
      {LR"(^\NOSUCHKEY)", false, {}, {}},
      {LR"(^\f5)", false, {}, {}},
      {LR"(!res)", true, {{MakeInputCode(0, P)}}, {0}},
      {LR"(!JBUTTON5)", true, {{Code(L"JBUTTON5", P)}}, {0}},
      {LR"(!\JBUTTON5)", true, {{Code(L"JBUTTON5", P)}}, {0}},
      {LR"(^_CTRL+\1)", true, {{Code(L"1", P), Code(L"CTRL", H)}}, {1}},
      {LR"(^\1+_CTRL)", true, {{Code(L"1", P), Code(L"CTRL", H)}}, {1}},
      {LR"(!/LEFT|!/JPOV270)", true, {{Code(L"LEFT", R)}, {Code(L"JPOV270", R)}}, {0, 0}},
      {LR"(^_CTRL+_SHIFT+\S)", true, {{Code(L"S", P), Code(L"SHIFT", H), Code(L"CTRL", H)}}, {1}},
      {LR"(!A+)", true, {{Code(L"A", P)}}, {0}},
      {LR"(!+A)", false, {}, {}},
      {LR"(!A++B)", false, {}, {}},
      {LR"(!\)", false, {}, {}},
      {LR"(!_)", false, {}, {}},
      {LR"(^!A)", false, {}, {}},
      {LR"(!A|)", true, {{Code(L"A", P)}}, {0}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "binding " << std::string(c.binding, c.binding + std::wcslen(c.binding)));
    std::lock_guard<std::recursive_mutex> lock(user_.Lock());
    // All cases share one UserInput, so the bindings of the case before have to go first;
    // otherwise the sizes below would add up.
    user_.RemoveBindings(7);
    EXPECT_EQ(user_.ParseBinding(7, c.binding), c.result);
    const std::vector<Binding>& bindings = user_.Bindings();
    // Has to be an ASSERT: the loop indexes the expected lists by the number of bindings found.
    ASSERT_EQ(bindings.size(), c.codes.size());
    for (std::size_t i = 0; i < bindings.size(); ++i) {
      EXPECT_EQ(bindings[i].Codes, c.codes[i]);
      EXPECT_EQ(bindings[i].Exact, c.exact[i]);
      EXPECT_EQ(bindings[i].ActionID, 7);
    }
  }
}

// The first alternative holds only Ctrl, and modifiers are left out of HeldCount, so it is 0. The
// second holds the mouse button, which counts as a key, so it is 1. A modifier the binding doesn't
// mention keeps state 0.
TEST_F(BindingsTest, ModifierStatesAreComputedOnceWhenParsed) {
  ASSERT_TRUE(user_.AddBinding({165, LR"(^_CTRL+/MBTN0|^_MBTN0+/CTRL)"}));
  const std::vector<Binding>& bindings = user_.Bindings();
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[0].Ctrl, KeyHeld);
  EXPECT_EQ(bindings[0].HeldCount, 0);
  EXPECT_EQ(bindings[1].Ctrl, KeyReleased);
  EXPECT_EQ(bindings[1].HeldCount, 1);
  EXPECT_EQ(bindings[1].Shift, 0);
  EXPECT_EQ(bindings[1].Alt, 0);
}

// Four codes here are held: LSHIFT, A, AXISX and MBTN0. Taking away the modifier and the axis
// leaves a count of 2. A key is down when it is pressed or held; RALT is only released and CTRL
// isn't in the list, so both give false.
TEST(BindingHelpers, ModifierStatesHeldCountAndKeysDown) {
  const InputCodes codes = {Code(L"LSHIFT", H), Code(L"SHIFT", P), Code(L"A", H),   Code(L"AXISX", H),
                            Code(L"RALT", R),   Code(L"MBTN0", H), Code(L"B", P)};
  std::int32_t shift = 0;
  std::int32_t ctrl = 9;  // left alone: no Ctrl code in the list
  std::int32_t alt = 0;
  UserInput::GetModifierStates(codes, shift, ctrl, alt);
  EXPECT_EQ(shift, KeyPressed) << "the last code of the group decides";
  EXPECT_EQ(ctrl, 9);
  EXPECT_EQ(alt, KeyReleased);
  EXPECT_EQ(UserInput::CountHeldKeys(codes), 2) << "A and MBTN0; not the modifier nor the axis";
  EXPECT_TRUE(UserInput::IsKeyDown(codes, KeyOf(Code(L"A", H))));
  EXPECT_TRUE(UserInput::IsKeyDown(codes, KeyOf(Code(L"B", P))));
  EXPECT_FALSE(UserInput::IsKeyDown(codes, KeyRAlt));
  EXPECT_FALSE(UserInput::IsKeyDown(codes, KeyCtrl));
}

struct MatchCase {
  const wchar_t* binding;
  InputCodes reported;
  bool fires;
};

// A ! binding fires as soon as its own codes are reported, whatever else is down, and a bare !
// needs none. A ^ binding also refuses other modifiers and other held keys or mouse buttons, while
// additional axis movement doesn't disturb it. The state has to agree too: Ctrl pressed in this
// very poll doesn't satisfy _CTRL.
TEST_F(BindingsTest, BindingsMatchTheReportedCodesAsTheRulesSay) {
  // A held modifier is reported twice, by its side and by its side-independent code, so either
  // name can be used in a binding.
  const InputCode ctrlHeld[] = {Code(L"LCTRL", H), Code(L"CTRL", H)};
  const MatchCase cases[] = {
      {LR"(^_CTRL+\1)", {Code(L"1", P), ctrlHeld[0], ctrlHeld[1]}, true},
      {LR"(^_CTRL+\1)", {Code(L"1", P), ctrlHeld[0], ctrlHeld[1], Code(L"LSHIFT", H), Code(L"SHIFT", H)}, false},
      {LR"(^_CTRL+\1)", {Code(L"1", P), ctrlHeld[0], ctrlHeld[1], Code(L"A", H)}, false},
      {LR"(^_CTRL+\1)", {Code(L"1", P), ctrlHeld[0], ctrlHeld[1], Code(L"MBTN0", H)}, false},
      {LR"(^_CTRL+\1)", {Code(L"1", P), ctrlHeld[0], Code(L"CTRL", P)}, false},
      {LR"(!\1)", {Code(L"1", P), Code(L"LSHIFT", H), Code(L"SHIFT", H)}, true},
      {LR"(!\1)", {Code(L"1", P), Code(L"A", H)}, true},
      {LR"(!\1)", {Code(L"1", H)}, false},
      {LR"(!_CTRL)", {ctrlHeld[0], ctrlHeld[1]}, true},
      {LR"(!_LCTRL)", {ctrlHeld[0], ctrlHeld[1]}, true},
      {LR"(!)", {}, true},
      {LR"(^AXISZ)", {Code(L"AXISZ", P)}, true},
      {LR"(^AXISZ)", {Code(L"AXISZ", P), Code(L"AXISX", P), Code(L"AXISY", P)}, true},
      {LR"(^AXISZ)", {Code(L"AXISZ", P), ctrlHeld[0], ctrlHeld[1]}, false},
      {LR"(^AXISZ)", {Code(L"AXISZ", P), Code(L"SPACE", H)}, false},
      {LR"(^\A+_CTRL)", {Code(L"A", P), ctrlHeld[0], ctrlHeld[1]}, true},
      {LR"(^\F5)", {Code(L"F5", H)}, false},
      {LR"(^_MBTN0+/CTRL)", {Code(L"LCTRL", R), Code(L"CTRL", R), Code(L"MBTN0", H)}, true},
      {LR"(^JOYLX+JOYLY)", {Code(L"JOYLX", P), Code(L"JOYLY", P)}, true},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "binding " << std::string(c.binding, c.binding + std::wcslen(c.binding))
                                      << " with " << c.reported.size() << " codes");
    // A fresh object for each case makes Bindings()[0] the binding under test.
    UserInput user(nullptr, false);
    ASSERT_TRUE(user.AddBinding({150, c.binding}));
    EXPECT_EQ(UserInput::Matches(user.Bindings()[0], c.reported), c.fires);
  }
}

// The first sizes count table entries, the later ones parsed bindings: the 15 mouse entries hold
// 23 alternatives and the 76 key entries hold 94.
TEST_F(BindingsTest, DefaultTablesParseWhole) {
  EXPECT_EQ(std::size(DefaultHotkeys), 6u);
  EXPECT_EQ(std::size(GameMouseBindings), 15u);
  EXPECT_EQ(std::size(GameKeyBindings0), 76u);
  EXPECT_EQ(std::size(GameKeyBindings1), 75u);
  EXPECT_TRUE(user_.AddBindings(DefaultHotkeys));
  EXPECT_TRUE(user_.AddBindings(GameMouseBindings));
  EXPECT_TRUE(user_.AddBindings(GameKeyBindings0));
  EXPECT_EQ(user_.Bindings().size(), 6u + 23u + 94u) << "alternatives make bindings of their own";
  UserInput other(nullptr, false);
  EXPECT_TRUE(other.AddBindings(GameKeyBindings1));
  EXPECT_EQ(other.Bindings().size(), 93u);
}

TEST(DefaultTables, SchemeOneIsSchemeZeroWithoutShiftReleaseAndOtherLetters) {
  std::vector<std::int32_t> ids0;
  std::vector<std::int32_t> ids1;
  for (const BindingDef& def : GameKeyBindings0) ids0.push_back(def.ActionID);
  for (const BindingDef& def : GameKeyBindings1) ids1.push_back(def.ActionID);
  EXPECT_EQ(ids0.front(), 116);
  // Starts at the second entry because scheme 1 lacks 116, the first action of scheme 0. The order
  // is compared as well, not only the set of actions.
  std::vector<std::int32_t> expected(ids0.begin() + 1, ids0.end());
  // Scheme 1 moves 195 between 194 and 193.
  expected.erase(std::find(expected.begin(), expected.end(), 195));
  expected.insert(std::find(expected.begin(), expected.end(), 193), 195);
  EXPECT_EQ(ids1, expected);

  // Gives the first entry with this action. The result of the search is dereferenced unchecked, so
  // the action has to be in the table.
  const auto binding = [](const BindingDef* table, std::size_t size, std::int32_t id) {
    return std::find_if(table, table + size, [id](const BindingDef& def) { return def.ActionID == id; })->Binding;
  };
  EXPECT_EQ(binding(GameKeyBindings0, 76, 133), LR"(!\1)");
  EXPECT_EQ(binding(GameKeyBindings1, 75, 133), LR"(^\1)");
  EXPECT_EQ(binding(GameKeyBindings0, 76, 180), LR"(^\Q)");
  EXPECT_EQ(binding(GameKeyBindings1, 75, 180), LR"(^\M)");
  EXPECT_EQ(binding(GameKeyBindings1, 75, 203), LR"(!\`)");

  std::size_t count = 0;
  EXPECT_EQ(GameKeyBindings(1, count), GameKeyBindings1);
  EXPECT_EQ(count, 75u);
  EXPECT_EQ(GameKeyBindings(0, count), GameKeyBindings0);
  // A scheme number without a table of its own falls back to scheme 0, and count follows the table
  // returned.
  EXPECT_EQ(GameKeyBindings(5, count), GameKeyBindings0);
  EXPECT_EQ(count, 76u);
}

// 101 adds two bindings, "oops" fails for want of ^ or !, and 103 is never reached: two bindings
// remain, since a failure doesn't undo what was added before it. Once 103 is added by hand,
// removing 101 takes both of its alternatives and leaves one.
TEST_F(BindingsTest, AddBindingsStopsAtTheFirstFailureAndRemoveTakesEveryAlternative) {
  const BindingDef defs[] = {{101, LR"(!\A|!\B)"}, {102, L"oops"}, {103, LR"(!\C)"}};
  EXPECT_FALSE(user_.AddBindings(defs));
  ASSERT_EQ(user_.Bindings().size(), 2u);
  user_.AddBinding({103, LR"(!\C)"});
  user_.RemoveBindings(101);
  ASSERT_EQ(user_.Bindings().size(), 1u);
  EXPECT_EQ(user_.Bindings()[0].ActionID, 103);
}

}  // namespace
