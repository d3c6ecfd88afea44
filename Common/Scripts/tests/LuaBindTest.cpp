/*
 * Checks how C++ functions, methods and counted objects are made available to scripts. Functions
 * are registered in the state and called from small chunks; what they return, throw or raise is
 * then compared with the script's result and the recorded alerts. Objects are pushed as userdata
 * that hold a count, which must come back when the userdata is collected or its state ends. The
 * class table tests build on this: a script table carries such a userdata as __Pointer and shares
 * one metatable with the others of its class.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/common/Exception.h"
#include "Scripts/LuaBind.h"
#include "ScriptTestUtil.h"

namespace scripts::test {
namespace {

using LuaBindTest = ScriptTest;

int destroyedGuards = 0;
// A local of this type shows whether the C++ stack was unwound when a function was left by an
// exception or a script error; a skipped destructor would leave the count too low.
struct Guard {
  ~Guard() { ++destroyedGuards; }
};

int ThrowFailure(LuaState&) {
  Guard guard;
  throw common::failure(L"Unknown waypoint name(%s)") % L"nowhere";
}
int ThrowFileError(LuaState&) { throw common::file_open_error(L"Scripts/x.lua"); }
int ThrowStd(LuaState&) { throw std::runtime_error("plain failure"); }
int ThrowInt(LuaState&) { throw 42; }
int RaiseScriptError(LuaState& state) {
  Guard guard;
  // ErrorW does not come back, which is why no return follows.
  state.ErrorW(L"bad argument");
}
// The pushing call returns the number of results, which a bound function must hand back.
int Add(LuaState& state) { return state.PushNumber(state.ToNumber(1) + state.ToNumber(2)); }
// Claims 50 results with a single value on the stack; the script must get just the one that is
// there.
int ClaimTooMany(LuaState& state) {
  state.PushInteger(1);
  return 50;
}

TEST_F(LuaBindTest, BoundFunctionsReturnTheirResults) {
  state.RegisterFunction(L"Add", &Add);
  state.RegisterFunction(L"ClaimTooMany", &ClaimTooMany);
  EXPECT_EQ(Eval(L"result = Add(2, 3)"), "5");
  EXPECT_EQ(Eval(L"result = select('#', ClaimTooMany())"), "1");
  state.CreateTable(0, 1);
  // The function goes into the table on top of the stack, which SetGlobal then takes off under the
  // name "calc".
  state.SetFunctionField("Add", &Add);
  state.SetGlobal("calc");
  EXPECT_EQ(Eval(L"result = calc.Add(1, 1)"), "2");
  state.PushFunction(L"Pushed", &Add);
  state.SetGlobal("pushed");
  EXPECT_EQ(Eval(L"result = pushed(4, 4)"), "8");
}

// The alert begins with the name the function was registered under, and the call gives the script
// no results. So select('#', ...) is 0, and "0after" shows that the rest of the chunk still ran.
TEST_F(LuaBindTest, EngineExceptionsBecomeAlertsAndTheScriptGoesOn) {
  struct Case {
    const wchar_t* name;
    ScriptFunction function;
    std::string alert;
  };
  const Case cases[] = {
      {L"GetWayPoint", &ThrowFailure, "GetWayPoint: Error in Lua(Unknown waypoint name(nowhere))"},
      {L"ReadFile", &ThrowFileError, "ReadFile: Error in Lua(Scripts/x.lua (FileOpen error))"},
      {L"Plain", &ThrowStd, "Plain: plain failure"},
      {L"Odd", &ThrowInt, "Odd: Unknown exception when calling Lua"},
  };
  destroyedGuards = 0;
  for (const Case& c : cases) {
    state.RegisterFunction(c.name, c.function);
    const std::wstring call = std::wstring(L"result = select('#', ") + c.name + L"()) .. 'after'";
    EXPECT_EQ(Eval(call), "0after") << c.alert;
    ASSERT_FALSE(Alerts().empty());
    EXPECT_EQ(Alerts().back(), c.alert);
  }
  // Of the four functions only ThrowFailure holds a Guard.
  EXPECT_EQ(destroyedGuards, 1);
  EXPECT_EQ(state.GetTop(), 0);
}

// Unlike an engine exception, a script error stops the chunk unless a pcall catches it. It carries
// the position of the calling script line.
TEST_F(LuaBindTest, ScriptErrorsOfBoundFunctionsAreOrdinaryAndUnwind) {
  state.RegisterFunction(L"Check", &RaiseScriptError);
  destroyedGuards = 0;
  EXPECT_EQ(Eval(L"local ok, m = pcall(function() Check() end) result = m"), "test:1: bad argument");
  EXPECT_EQ(destroyedGuards, 1);
  EXPECT_FALSE(state.DoString(L"\nCheck()", L"=chunk"));
  EXPECT_EQ(destroyedGuards, 2);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "chunk:2: bad argument");
}

struct Counter {
  int calls = 0;
};
int CountCall(void* object, LuaState& state) {
  // The pointer comes back untyped, so the cast must name the type that was given to
  // RegisterMethod.
  auto& counter = *static_cast<Counter*>(object);
  ++counter.calls;
  // Methods are called with a dot, so the first script argument is at index 1 and no object comes
  // before it.
  return state.PushNumber(state.ToNumber(1) * 2);
}
int MethodThrows(void*, LuaState&) { throw common::failure(L"broken"); }

TEST_F(LuaBindTest, MethodsWorkOnTheirObject) {
  Counter counter;
  state.RegisterMethod(L"Double", &CountCall, &counter, L"object");
  state.RegisterMethod(L"Fail", &MethodThrows, &counter, L"object");
  EXPECT_EQ(Eval(L"result = object.Double(21)"), "42");
  // The call reached this very counter: the state keeps its address, not a copy, so the object has
  // to outlive the calls.
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(Eval(L"result = select('#', object.Fail())"), "0");
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "object.Fail: Error in Lua(broken)");

  // A global that is no table is replaced; a table is kept.
  state.DoString(L"unit = 5 game = {kept = true}", L"=s");
  state.RegisterMethod(L"Double", &CountCall, &counter, L"unit");
  state.RegisterMethod(L"Double", &CountCall, &counter, L"game");
  // 1 doubled plus 2 doubled is 6, so both tables got the method.
  EXPECT_EQ(Eval(L"result = unit.Double(1) + game.Double(2)"), "6");
  EXPECT_EQ(Eval(L"result = game.kept"), "true");
  EXPECT_EQ(state.GetTop(), 0);
}

// The refusal is a script error raised before the method runs, so the counter stays at 0.
TEST_F(LuaBindTest, MethodsRefuseCoroutines) {
  Counter counter;
  state.RegisterMethod(L"Double", &CountCall, &counter, L"object");
  EXPECT_EQ(Eval(L"result = select(2, coroutine.resume(coroutine.create(function() return object.Double(1) end)))"),
            "test:1: object.Double: not callable from a coroutine");
  EXPECT_EQ(counter.calls, 0);
}

struct BoundThing : common::basic_counted {
  explicit BoundThing(int value) : value(value) {}
  int value;
};

TEST_F(LuaBindTest, ObjectUserdataHoldsACount) {
  boost::intrusive_ptr<BoundThing> thing(new BoundThing(7));
  state.PushObject(thing, L"Thing");
  // One count belongs to the local pointer, the other to the userdata.
  EXPECT_EQ(thing->use_count(), 2);
  EXPECT_EQ(state.GetClassName(-1), L"Thing");
  EXPECT_EQ(state.ToObject(-1), thing);
  state.SetGlobal("held");
  // Dropping the global only makes the userdata unreachable; its count comes back when a full
  // collection finalizes it.
  state.DoString(L"held = nil collectgarbage('collect')", L"=s");
  EXPECT_EQ(thing->use_count(), 1);

  // Replacing the state and closing it both give the counts back.
  for (void (LuaState::*end)() : {&LuaState::Create, &LuaState::Close}) {
    // Create comes first in the list because it leaves an open state for the second round to push
    // into.
    state.PushObject(thing, L"Thing");
    state.SetGlobal("held");
    EXPECT_EQ(thing->use_count(), 2);
    (state.*end)();
    EXPECT_EQ(thing->use_count(), 1);
  }
}

// The foreign userdata gets every mark a script can write: a class name, the pointer flag and a
// finalizer. It must still not pass, since treating its memory as a counted pointer would be
// undefined behaviour.
TEST_F(LuaBindTest, OnlyOurUserdataAreObjects) {
  state.PushObject(new BoundThing(1), L"Thing");
  state.SetGlobal("real");
  // A script cannot reach the metatable of ours, nor dress up one of its own.
  EXPECT_EQ(Eval(L"result = getmetatable(real)"), "false");
  EXPECT_EQ(Eval(L"result = pcall(setmetatable, real, {})"), "false");
  ASSERT_TRUE(state.DoString(L"local p = ForeignUserdata(true) local m = getmetatable(p) m._Class = 'Thing' "
                             L"m._IntrusivePtr = true m.__gc = function() end return p, {}, 'Thing'",
                             L"=s"));
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(state.GetClassName(i), L"") << i;
    EXPECT_FALSE(state.ToObject(i)) << i;
  }
  state.SetTop(0);
  state.PushLightUserdata(&state);
  EXPECT_EQ(state.GetClassName(-1), L"");
  state.DoString(L"return ForeignUserdata(false)", L"=s");
  EXPECT_EQ(state.GetClassName(-1), L"");
}

// An object that owns the state in which the only count on it lives.
struct Host : common::basic_counted {
  // The host owns the state and the state holds the count on the host, a cycle that only ending
  // the state breaks.
  LuaState state;
  static int destroyed;
  ~Host() override { ++destroyed; }
};
int Host::destroyed = 0;

TEST(LuaBindLifeTest, ClosingAStateThatHoldsItsOwnHostIsSafe) {
  // Releasing the last count while the state closes destroys the wrapper that is closing it; on
  // Create, the wrapper that has just made a new state.
  for (void (LuaState::*end)() : {&LuaState::Close, &LuaState::Create}) {
    Host::destroyed = 0;
    // A plain pointer on purpose: a counted one here would keep the host alive through the end of
    // the state.
    Host* host = new Host;
    host->state.Create();
    host->state.PushObject(host, L"Host");
    host->state.SetGlobal("self");
    (host->state.*end)();
    // The host is gone by now, so only the static counter may be read.
    EXPECT_EQ(Host::destroyed, 1);
  }
}

int StaticName(LuaState& state) {
  // Argument 1 must be a table whose __Pointer is an object of class Thing; anything else ends in
  // the script error "incorrect object".
  auto thing = CheckObject<BoundThing>(state, 1, L"Thing");
  return state.PushInteger(thing->value);
}
void FillThing(LuaState& state) {
  state.SetFunctionField("GetValue", &StaticName);
  state.PushInteger(99);
  // The number is on top, so the table being filled is at -2.
  state.SetField(-2, "Constant");
}

class ClassTableTest : public ScriptTest {
 protected:
  void PushThing(int value, const wchar_t* global) {
    PushObjectTable(state, new BoundThing(value), L"Thing", &FillThing);
    state.SetGlobalW(global);
  }
};

TEST_F(ClassTableTest, StaticFunctionsAndConstants) {
  PushThing(5, L"a");
  PushThing(6, L"b");
  // 5 + 6 + 99 = 110: each object answers with its own value, while the constant comes from the
  // class.
  EXPECT_EQ(Eval(L"result = a:GetValue() + b:GetValue() + a.Constant"), "110");
  EXPECT_EQ(Eval(L"result = getmetatable(a) == getmetatable(b)"), "true");
  // False means that the class table existed already. It is pushed all the same, so it has to be
  // popped.
  EXPECT_EQ(state.GetClassTable(L"Thing"), false);
  state.Pop();
  EXPECT_EQ(Eval(L"result = a.Missing"), "nil");

  EXPECT_EQ(Eval(L"result = select(2, pcall(a.GetValue, {}))"), "incorrect object");
  // The C++ type is the same, but the class name differs, and the name is what decides.
  state.PushObject(new BoundThing(1), L"Other");
  state.SetGlobal("otherPointer");
  EXPECT_EQ(Eval(L"result = select(2, pcall(a.GetValue, {__Pointer = otherPointer}))"), "incorrect object");
  EXPECT_EQ(Eval(L"result = a.GetValue({__Pointer = a.__Pointer})"), "5");
}

// Names beginning with __ can be neither read nor written through the object, while the functions
// and constants of the class can be read but not replaced.
TEST_F(ClassTableTest, ProtectedFields) {
  PushThing(5, L"a");
  struct Case {
    const wchar_t* code;
    const char* message;
  };
  const Case cases[] = {
      {L"local x = a.__GetValue", "test:1: protected field(__GetValue)"},
      {L"a.__SetValue = 1", "test:1: protected field(__SetValue)"},
      {L"a.GetValue = 1", "test:1: write protected field(GetValue)"},
      {L"a.Constant = 1", "test:1: write protected field(Constant)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(std::wstring(L"result = select(2, pcall(function() ") + c.code + L" end))"), c.message);
  }
}

TEST_F(ClassTableTest, ComputedFieldsAndRawStorage) {
  PushThing(5, L"a");
  // The class hooks go into its Static table. __SetValue returns false when it has dealt with the
  // value itself and true to have it stored in the object table; `gets` counts the calls of
  // __GetValue.
  ASSERT_TRUE(state.DoString(L"local s = getmetatable(a).Static "
                             L"gets = 0 "
                             L"function s.__GetValue(o, k) gets = gets + 1 if k == 'Health' then return 50 end end "
                             L"function s.__SetValue(o, k, v) if k == 'Health' then health = v return false end "
                             L"return true end",
                             L"=s"));
  EXPECT_EQ(Eval(L"result = a.Health"), "50");
  // The hook put the 7 into the global `health` and returned false, so the object table has no
  // Health of its own.
  EXPECT_EQ(Eval(L"a.Health = 7 result = health .. tostring(rawget(a, 'Health'))"), "7nil");
  // Unknown to the class: stored in the object table, read back without the hook.
  EXPECT_EQ(Eval(L"gets = 0 a.mine = 5 result = a.mine .. gets"), "50");
}

// A class table without a Static must still allow plain fields: x is stored raw and the unknown y
// reads as nil.
TEST_F(ClassTableTest, ClassWithoutStatic) {
  state.PushObject(new BoundThing(1), L"Bare");
  state.CreateTable(0, 1);
  state.PushValue(-2);
  state.SetField(-2, "__Pointer");
  // True means the class table was newly made; it is on top, ready to become the metatable of the
  // table below it.
  EXPECT_TRUE(state.GetClassTable(L"Bare"));
  state.SetMetatable(-2);
  state.SetGlobal("bare");
  state.SetTop(0);
  EXPECT_EQ(Eval(L"bare.x = 3 result = rawget(bare, 'x') .. tostring(bare.y)"), "3nil");
}

}  // namespace
}  // namespace scripts::test
