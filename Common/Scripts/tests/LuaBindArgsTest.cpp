/*
 * Checks how values on the script stack are read as positions, arrays and game objects, and how
 * the same things are pushed back. A test usually runs a chunk that returns the values under test,
 * calls a reader on a stack index and compares the result with a table of cases. The object tests
 * look things up through a directory installed with SetObjectDirectory. That pointer is shared by
 * all lookups, so the fixture sets it before each test and clears it afterwards.
 */
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Scripts/LuaBind.h"
#include "ScriptTestUtil.h"
#include "TestObjects.h"

namespace scripts::test {
namespace {

using LuaBindArgsTest = ScriptTest;

// The fields start at -1 so that an output the reader left alone differs from one it filled with
// zeros. The empty expected values below count on this.
struct Vec {
  float x = -1, y = -1, z = -1;
};

// The number returned is how many stack values the position took: 1 for a table, 3 for separate
// numbers, 0 for a refusal. A refusal must leave the output whole: {1, '2', 3} fails at its second
// element, yet x stays -1 and does not become 1. Numeric strings are refused, although Lua itself
// would convert them.
TEST_F(LuaBindArgsTest, Positions) {
  struct Case {
    const wchar_t* values;
    int used;
    Vec expected;
  };
  const Case cases[] = {
      {L"{1, 2, 3}", 1, {1, 2, 3}},
      {L"{1, 2}", 0, {}},
      {L"{x = 1, y = 2, z = 3}", 0, {}},
      {L"{1, '2', 3}", 0, {}},
      {L"1, 2, 3", 3, {1, 2, 3}},
      {L"1, 2", 0, {}},
      {L"1, '2', 3", 0, {}},
      {L"'1', 2, 3", 0, {}},
      {L"nil", 0, {}},
      {L"ForeignUserdata(false)", 0, {}},
      {L"ForeignUserdata(true, 12)", 0, {}},
  };
  for (const Case& c : cases) {
    state.SetTop(0);
    ASSERT_TRUE(state.DoString(std::wstring(L"return ") + c.values, L"=s"));
    // The chunk leaves between one and three values, so the height is taken after it has run; the
    // reader must leave the stack at that height.
    const int top = state.GetTop();
    Vec out;
    EXPECT_EQ(ReadPosition(state, 1, out), c.used) << c.values;
    EXPECT_EQ(out.x, c.expected.x) << c.values;
    EXPECT_EQ(out.y, c.expected.y) << c.values;
    EXPECT_EQ(out.z, c.expected.z) << c.values;
    EXPECT_EQ(state.GetTop(), top);
  }

  // Read from the end of the stack, and a position given after other arguments.
  state.SetTop(0);
  state.DoString(L"return 'name', 4, 5, 6", L"=s");
  Vec out;
  // Index 2 is the 4 after 'name', so three numbers are left and z is 6. From -1 only the 6 is
  // left, which is too few.
  EXPECT_EQ(ReadPosition(state, 2, out), 3);
  EXPECT_EQ(out.z, 6);
  EXPECT_EQ(ReadPosition(state, -1, out), 0);
}

// The three pushes fill slots 1 to 3: a position, a position userdata and a light userdata, each
// read by its own index.
TEST_F(LuaBindArgsTest, PositionResultsAndUserdata) {
  PushPosition(state, Vec{1.5f, 2, 3});
  PushPositionUserdata(state, 4, 5, 6);
  state.PushLightUserdata(&state);
  Vec out;
  EXPECT_EQ(ReadPosition(state, 1, out), 1);
  EXPECT_EQ(out.x, 1.5f);
  EXPECT_EQ(ReadPosition(state, 2, out), 1);
  EXPECT_EQ(out.y, 5);
  // A light userdata may point anywhere: it is never read as a position.
  EXPECT_EQ(ReadPosition(state, 3, out), 0);
  // SetGlobal takes the value on top, so the light userdata has to go first for "pos" to get the
  // position userdata.
  state.SetGlobal("light");
  state.SetGlobal("pos");
  // Without a metatable the answer would be nil; false comes from a metatable that hides itself
  // from scripts.
  EXPECT_EQ(Eval(L"result = getmetatable(pos)"), "false");
}

TEST_F(LuaBindArgsTest, Arrays) {
  PushIntArray(state, {7, 8});
  state.SetGlobal("ints");
  // Pushed arrays begin at index 0, while # counts from 1: elements 7 and 8 and a length of 1 make
  // "781".
  EXPECT_EQ(Eval(L"result = ints[0] .. ints[1] .. #ints"), "781");
  PushStringArray(state, {L"a", L"\x00e9"});
  state.SetGlobal("texts");
  EXPECT_EQ(Eval(L"result = texts[0] .. texts[1]"), "a\xc3\xa9");

  std::vector<int> ints{99};
  // Reading also begins at 0 and ends at the first value that is no number. The constructor puts
  // 1, 2 and 3.7 at 0 to 2 and 'x' at 3, so the 5 behind it is dropped; as an int, 3.7 becomes 3.
  // The old 99 is replaced, not added to.
  state.DoString(L"return {[0] = 1, 2, 3.7, 'x', 5}", L"=s");
  EXPECT_TRUE(ReadIntArray(state, ints));
  EXPECT_EQ(ints, (std::vector<int>{1, 2, 3}));
  std::vector<float> floats;
  EXPECT_TRUE(ReadFloatArray(state, floats));
  EXPECT_EQ(floats, (std::vector<float>{1, 2, 3.7f}));
  state.SetTop(0);

  // An ordinary Lua list has nothing at index 0, so reading ends before its first element. That
  // counts as success, and the vector is emptied.
  state.DoString(L"return {1, 2, 3}", L"=s");
  EXPECT_TRUE(ReadIntArray(state, ints));
  EXPECT_TRUE(ints.empty());
  state.SetTop(0);

  std::vector<std::wstring> texts{L"kept"};
  // A value that is no table is a failure, and then the vector keeps what it had.
  state.PushInteger(1);
  EXPECT_FALSE(ReadStringArray(state, texts));
  EXPECT_EQ(texts, std::vector<std::wstring>{L"kept"});
  // The number 3 ends a string array; it is not turned into text.
  state.DoString(L"return {[0] = 'a', 'b', 3}", L"=s");
  EXPECT_TRUE(ReadStringArray(state, texts));
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"a", L"b"}));
}

class ObjectArgsTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    SetObjectDirectory(&directory);
    // The tank, added with 0, counts as a unit; the tree, added with 2, does not. The expected
    // values below rest on this difference.
    tank = directory.Add(3, 0, L"Tank");
    tree = directory.Add(9, 2, L"Tree");
  }
  // The directory is a member of the fixture, so the shared pointer must be cleared before the
  // fixture is destroyed.
  void TearDown() override { SetObjectDirectory(nullptr); }

  // Pushes the values of the expression and gives the index of the first.
  int Push(const std::wstring& values) {
    // Emptying the stack first is what makes 1 the index of the first value.
    state.SetTop(0);
    EXPECT_TRUE(state.DoString(L"return " + values, L"=s"));
    return 1;
  }

  TestDirectory directory;
  TestObject* tank = nullptr;
  TestObject* tree = nullptr;
  TestObject fallback{-1, 0};
};

// When nothing is found, the pointer forms give the caller's fallback and the Ref forms the
// directory's null object. The unit forms treat an object that is no unit, such as the tree, as
// not found. A fractional id is cut, so 3.5 finds object 3, and 1e30, beyond any 32-bit id, finds
// nothing.
TEST_F(ObjectArgsTest, ObjectsByHandleIdOrName) {
  PushObjectHandle(state, tank);
  state.SetGlobal("tankHandle");
  PushObjectHandle(state, tree);
  state.SetGlobal("treeHandle");
  struct Case {
    const wchar_t* value;
    ScriptObject* object;
    ScriptObject* ref;
    ScriptObject* unit;
  };
  ScriptObject* const null = directory.nullObject.get();
  const Case cases[] = {
      {L"tankHandle", tank, tank, tank},
      {L"treeHandle", tree, tree, &fallback},
      {L"3", tank, tank, tank},
      {L"3.5", tank, tank, tank},
      {L"'Tank'", tank, tank, tank},
      {L"'Tree'", tree, tree, &fallback},
      {L"'Nobody'", &fallback, null, &fallback},
      {L"0", &fallback, null, &fallback},
      {L"-5", &fallback, null, &fallback},
      {L"1e30", &fallback, null, &fallback},
      {L"{}", &fallback, null, &fallback},
      {L"ForeignUserdata(false)", &fallback, null, &fallback},
      {L"nil", &fallback, null, &fallback},
  };
  for (const Case& c : cases) {
    const int index = Push(c.value);
    EXPECT_EQ(GetObject(state, index, &fallback), c.object) << c.value;
    EXPECT_EQ(GetObjectRef(state, index).get(), c.ref) << c.value;
    EXPECT_EQ(GetUnit(state, index, &fallback), c.unit) << c.value;
    // The unit column holds the fallback for a failed lookup, which for the Ref form means the
    // null object.
    EXPECT_EQ(GetUnitRef(state, index).get(), c.unit == &fallback ? null : c.unit) << c.value;
  }
  // Two handles of one object are one value: scripts compare them and key tables by them.
  PushObjectHandle(state, tank);
  state.SetGlobal("again");
  EXPECT_EQ(Eval(L"local t = {[tankHandle] = 'x'} result = tostring(again == tankHandle) .. t[again]"), "truex");
}

// Here the kind of argument decides: a positive number, a string or a userdata counts as an
// attempt to name an object and gives the null object on failure, while 0, negative numbers and
// other types give the default.
TEST_F(ObjectArgsTest, TheRawFormHandsOnFailedLookupsAndGivesTheDefaultForNoObjectArgument) {
  PushObjectHandle(state, tree);
  state.SetGlobal("treeHandle");
  ScriptObject* const null = directory.nullObject.get();
  struct Case {
    const wchar_t* value;
    ScriptObject* raw;
  };
  const Case cases[] = {
      {L"treeHandle", tree},
      {L"'Tank'", tank},
      {L"9", tree},
      // A lookup that finds nothing, or a userdata that is no handle: the null game object.
      {L"'Nobody'", null},
      {L"4", null},
      {L"ForeignUserdata(false)", null},
      // No object argument at all: the caller's default.
      {L"0", &fallback},
      {L"-5", &fallback},
      {L"nil", &fallback},
      {L"{}", &fallback},
      {L"true", &fallback},
      {L"function() end", &fallback},
  };
  for (const Case& c : cases) EXPECT_EQ(GetObjectRaw(state, Push(c.value), &fallback), c.raw) << c.value;
  // A missing argument, past the stack top.
  state.SetTop(0);
  EXPECT_EQ(GetObjectRaw(state, 1, &fallback), &fallback);
  // The pointer is that of a real object, but a light userdata is no handle, so the null object
  // comes back.
  state.PushLightUserdata(tree);
  EXPECT_EQ(GetObjectRaw(state, -1, &fallback), null);
}

TEST_F(ObjectArgsTest, HandlesOutlivingTheirObjectFindNothing) {
  PushObjectHandle(state, tank);
  state.SetGlobal("kept");
  // From here `tank` dangles; only the handle kept by the script may be used.
  directory.objects.erase(3);  // the object is gone and freed
  EXPECT_EQ(GetObject(state, Push(L"kept"), &fallback), &fallback);
  EXPECT_EQ(GetObjectRef(state, Push(L"kept")), directory.nullObject);

  // A pointer of the engine that is not a handle is not an object either.
  state.PushLightUserdata(tree);
  EXPECT_EQ(GetObject(state, -1, &fallback), &fallback);
  std::int32_t id = 0;
  EXPECT_FALSE(ReadObjectHandle(state, -1, id));

  // The null object is pushed as nil, so a script can test for it, and it still counts as one
  // result.
  EXPECT_EQ(PushObjectHandle(state, directory.nullObject.get()), 1);
  EXPECT_TRUE(state.IsNil(-1));
}

// With no directory there is no null object either, so the Ref forms return empty pointers.
TEST_F(ObjectArgsTest, WithoutADirectoryNothingIsFound) {
  SetObjectDirectory(nullptr);
  const int index = Push(L"3");
  EXPECT_EQ(GetObject(state, index, &fallback), &fallback);
  EXPECT_FALSE(GetObjectRef(state, index));
  EXPECT_FALSE(GetUnitRef(state, index));
}

// A directory whose lookups give the only count of what they find, as a map that let go of an object
// mid-call does: the pointer forms keep it alive until control leaves the state.
class LettingGoDirectory : public ObjectDirectory {
 public:
  // The returned pointer holds the only count, so the object dies as soon as a caller drops it.
  ScriptObjectPtr GetObjectById(std::int32_t id) override { return new Counted(id, destroyed); }
  ScriptObjectPtr GetObjectByName(const std::wstring&) override { return GetNullObject(); }
  ScriptObjectPtr GetNullObject() override { return nullObject; }

  class Counted : public TestObject {
   public:
    Counted(std::int32_t id, int& destroyed) : TestObject(id, 0), destroyed_(destroyed) {}
    ~Counted() override { ++destroyed_; }

   private:
    int& destroyed_;
  };
  int destroyed = 0;
  ScriptObjectPtr nullObject = new TestObject(0, 0);
};

// A bound function receives only the state, so it reaches the test's directory through this
// pointer.
LettingGoDirectory* lettingGo = nullptr;
int LookUpTwice(LuaState& state) {
  ScriptObject* object = GetObject(state, 1, nullptr);
  ScriptObject* unit = GetUnit(state, 1, nullptr);
  ScriptObject* raw = GetObjectRaw(state, 1, nullptr);
  // The destroyed count is compared first, so the objects are touched only if none of them has
  // died.
  state.PushBoolean(lettingGo->destroyed == 0 && object->GetObjectId() == 7 && unit->GetObjectId() == 7 &&
                    raw->GetObjectId() == 7);
  return 1;
}

TEST_F(ObjectArgsTest, PointerFormsKeepTheirObjectUntilControlLeavesTheState) {
  LettingGoDirectory letting;
  lettingGo = &letting;
  SetObjectDirectory(&letting);
  state.RegisterFunction(L"LookUpTwice", &LookUpTwice);
  EXPECT_EQ(Eval(L"result = LookUpTwice(7)"), "true");
  // Each of the three lookups made an object of its own, and all three are released once the call
  // has returned.
  EXPECT_EQ(letting.destroyed, 3);
  SetObjectDirectory(&directory);
}

TEST_F(ObjectArgsTest, ObjectListsGoByIdAndLeaveOutTheDyingAndTheNullObject) {
  TestObject* dying = directory.Add(5, 0);
  dying->dying = true;
  TestObject* first = directory.Add(1, 0);
  // A container ordered by address, as sets of pointers are.
  const std::set<ScriptObjectPtr> objects{tank, tree, dying, first, directory.nullObject};
  PushObjectList(state, objects);
  state.SetGlobal("list");
  std::vector<std::int32_t> ids;
  // The set has five members, so five slots are read; those past the end of the list hold nil and
  // add no id. Objects 1, 3 and 9 remain, without gaps.
  for (int i = 1; i <= 5; ++i) {
    state.GetGlobal("list");
    state.RawGetI(-1, i);
    std::int32_t id = 0;
    if (ReadObjectHandle(state, -1, id)) ids.push_back(id);
    state.SetTop(0);
  }
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 3, 9}));
  EXPECT_EQ(Eval(L"result = #list"), "3");
}

}  // namespace
}  // namespace scripts::test
