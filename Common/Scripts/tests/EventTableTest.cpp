#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <utility>

#include "Foundation/common/TextConversion.h"
#include "ScriptTestUtil.h"
#include "Scripts/EventTable.h"

namespace {

using scripts::Event;
using scripts::EventPtr;
using scripts::EventTable;
using scripts::LuaValue;

class EventTableTest : public ::testing::Test {
 protected:
  void SetUp() override { EventTable::Instance().ClearAll(); }
  void TearDown() override { EventTable::Instance().ClearAll(); }
  EventTable& table = EventTable::Instance();
};

TEST_F(EventTableTest, AnEntryMayHoldNoEvent) {
  table.Set(L"Win", nullptr);
  EXPECT_TRUE(table.IsPresent(L"Win"));
  EXPECT_EQ(table.Find(L"Win"), nullptr);
  EXPECT_FALSE(table.IsPresent(L"Defeat"));
  EXPECT_EQ(table.Find(L"Defeat"), nullptr);
}

TEST_F(EventTableTest, SettingAgainReplacesAndReleasesTheOldRecord) {
  EventPtr first(new Event(LuaValue(1)));
  table.Set(L"unit.dead", first);
  EXPECT_EQ(first->use_count(), 2);
  EXPECT_EQ(table.Find(L"unit.dead")->Value, LuaValue(1));

  table.Set(L"unit.dead", EventPtr(new Event(LuaValue(L"again"))));
  EXPECT_EQ(first->use_count(), 1);
  EXPECT_EQ(table.Find(L"unit.dead")->Value, LuaValue(L"again"));

  // A record found stays alive while someone holds it, even after its entry is cleared.
  EventPtr held = table.Find(L"unit.dead");
  table.Clear(L"unit.dead");
  EXPECT_FALSE(table.IsPresent(L"unit.dead"));
  EXPECT_EQ(held->use_count(), 1);
  EXPECT_EQ(held->Value, LuaValue(L"again"));
}

TEST_F(EventTableTest, EmptyNameAndAbsentNamesChangeNothing) {
  table.Set(L"", EventPtr(new Event(LuaValue(true))));
  EXPECT_FALSE(table.IsPresent(L""));
  EXPECT_EQ(table.Find(L""), nullptr);

  table.Set(L"StartMovie", nullptr);
  table.Clear(L"");
  table.Clear(L"EndMovie");
  EXPECT_TRUE(table.IsPresent(L"StartMovie"));

  table.ClearAll();
  EXPECT_FALSE(table.IsPresent(L"StartMovie"));
}

// The digest covers every entry, name and value, whatever order they came in, and follows the table as
// entries come, change and go: a table back where it was digests as it did.
TEST_F(EventTableTest, TheDigestFollowsTheEntriesNotTheirOrder) {
  EXPECT_EQ(table.Digest(), 0u);
  LuaValue::Table nested;
  nested.Numbered = {LuaValue(1), LuaValue(L"two")};
  nested.SetKeyed(L"three", LuaValue(3.5));
  const auto fill = [&](bool reversed) {
    table.ClearAll();
    const std::pair<const wchar_t*, EventPtr> entries[] = {{L"Win", nullptr},
                                                          {L"a", EventPtr(new Event(LuaValue(1)))},
                                                          {L"b", EventPtr(new Event(LuaValue(nested)))}};
    if (reversed) {
      for (int i = 2; i >= 0; --i) table.Set(entries[i].first, entries[i].second);
    } else {
      for (const auto& [name, event] : entries) table.Set(name, event);
    }
    return table.Digest();
  };
  const std::uint64_t full = fill(false);
  EXPECT_NE(full, 0u);
  EXPECT_EQ(fill(true), full);
  // Each change shows, and undone it is gone again.
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  LuaValue::Table otherNested = nested;
  otherNested.SetKeyed(L"three", LuaValue(3.25));
  const Change changes[] = {
      {"another value", [&] { table.Set(L"a", new Event(LuaValue(2))); }},
      {"the same number as text", [&] { table.Set(L"a", new Event(LuaValue(L"1"))); }},
      {"nil instead of no event", [&] { table.Set(L"Win", new Event(LuaValue())); }},
      {"a value deep in a table", [&] { table.Set(L"b", new Event(LuaValue(otherNested))); }},
      {"an entry more", [&] { table.Set(L"c", nullptr); }},
      {"an entry gone", [&] { table.Clear(L"a"); }},
      {"an entry set aside", [&] { table.SetAside(L"Win"); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    fill(false);
    change.make();
    EXPECT_NE(table.Digest(), full);
  }
  fill(false);
  table.Set(L"c", nullptr);
  table.Clear(L"c");
  table.Set(L"a", new Event(LuaValue(2)));
  table.Set(L"a", new Event(LuaValue(1)));
  EXPECT_EQ(table.Digest(), full);
}

// The game sets the screens' signals aside: they leave the table (the scripts no longer see them) for
// a place of their own, where the screen takes each one once; a later one of the name replaces it.
TEST_F(EventTableTest, AnEntrySetAsideLeavesTheTableAndIsTakenOnce) {
  EventPtr taken;
  EXPECT_FALSE(table.TakeAside(L"Win", taken));
  table.SetAside(L"Win");
  EXPECT_FALSE(table.TakeAside(L"Win", taken));
  table.Set(L"Win", new Event(LuaValue(L"Player")));
  table.SetAside(L"Win");
  table.Set(L"Win", new Event(LuaValue(L"Enemy")));
  table.SetAside(L"Win");
  EXPECT_FALSE(table.IsPresent(L"Win"));
  EXPECT_EQ(table.Digest(), 0u);
  ASSERT_TRUE(table.TakeAside(L"Win", taken));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->Value, LuaValue(L"Enemy"));
  EXPECT_FALSE(table.TakeAside(L"Win", taken));
  // One without an event is taken as such.
  table.Set(L"StartMovie", nullptr);
  table.SetAside(L"StartMovie");
  ASSERT_TRUE(table.TakeAside(L"StartMovie", taken));
  EXPECT_EQ(taken, nullptr);
  // Dropped by a new mission, and with the whole table.
  for (const bool whole : {false, true}) {
    table.Set(L"EndMovie", nullptr);
    table.SetAside(L"EndMovie");
    if (whole) {
      table.ClearAll();
    } else {
      table.ClearAside();
    }
    EXPECT_FALSE(table.TakeAside(L"EndMovie", taken));
  }
}

TEST_F(EventTableTest, NamesAreExactAndCaseSensitive) {
  table.Set(L"log.object.Create", nullptr);
  EXPECT_TRUE(table.IsPresent(L"log.object.Create"));
  EXPECT_FALSE(table.IsPresent(L"log.object.create"));
  EXPECT_FALSE(table.IsPresent(L"log.object"));
}

// Scripts set, read and clear events through the global functions.
class EventScriptTest : public scripts::test::ScriptTest {
 protected:
  void SetUp() override {
    EventTable::Instance().ClearAll();
    ScriptTest::SetUp();
    state.RegisterFunction(L"SetEvent", &scripts::LuaSetEvent);
    state.RegisterFunction(L"GetEvent", &scripts::LuaGetEvent);
    state.RegisterFunction(L"ClearEvent", &scripts::LuaClearEvent);
    state.RegisterFunction(L"IsEventPresent", &scripts::LuaIsEventPresent);
  }
  void TearDown() override { EventTable::Instance().ClearAll(); }
};

TEST_F(EventScriptTest, SetReadAndClear) {
  struct Case {
    const wchar_t* script;
    const char* result;
  };
  const Case cases[] = {
      {L"SetEvent('Win') result = GetEvent('Win')", "true"},
      {L"SetEvent('e', nil) result = select('#', GetEvent('e')) .. tostring(GetEvent('e')) .. "
       L"tostring(IsEventPresent('e'))",
       "1niltrue"},
      {L"SetEvent('e', {1, nil, 3, x = {y = 'z'}}) local v = GetEvent('e') result = v[1] .. tostring(v[2]) .. v[3] .. v.x.y",
       "1nil3z"},
      // The event holds a copy: changing the script's table later changes nothing.
      {L"local t = {1} SetEvent('e', t) t[1] = 2 result = GetEvent('e')[1]", "1"},
      {L"SetEvent('e', 1) SetEvent('e', 'two') result = GetEvent('e')", "two"},
      {L"SetEvent('e') ClearEvent('e') result = tostring(IsEventPresent('e')) .. select('#', GetEvent('e'))", "false0"},
      {L"ClearEvent('absent') result = tostring(IsEventPresent('absent'))", "false"},
      // A function is no script value: the event holds nil.
      {L"SetEvent('e', print) result = select('#', GetEvent('e')) .. tostring(GetEvent('e'))", "1nil"},
  };
  for (const auto& c : cases) {
    EventTable::Instance().ClearAll();
    EXPECT_EQ(Eval(c.script), c.result) << common::WideToNarrow(c.script);
  }
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(EventScriptTest, NamesThatAreNoStringsGiveNothing) {
  const wchar_t* calls[] = {L"SetEvent()", L"SetEvent(5)", L"SetEvent(nil, 1)", L"GetEvent()", L"GetEvent(1)",
                            L"ClearEvent()", L"IsEventPresent()", L"IsEventPresent({})"};
  EventTable::Instance().Set(L"5", nullptr);
  for (const wchar_t* call : calls) {
    EXPECT_EQ(Eval(std::wstring(L"result = select('#', ") + call + L")"), "0") << common::WideToNarrow(call);
  }
  EXPECT_TRUE(EventTable::Instance().IsPresent(L"5"));
  EXPECT_FALSE(EventTable::Instance().IsPresent(L"1"));
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(EventScriptTest, EngineEntriesWithoutRecordAndEventsOutliveTheState) {
  // The end-of-mission check sets "Win" without a record: present, but no value to read.
  EventTable::Instance().Set(L"Win", nullptr);
  EXPECT_EQ(Eval(L"result = tostring(IsEventPresent('Win')) .. select('#', GetEvent('Win'))"), "true0");

  EXPECT_EQ(Eval(L"result = nil SetEvent('kept', {a = 'b'})"), "nil");
  state.Create();  // a fresh sandbox, as a reload makes
  state.RegisterFunction(L"GetEvent", &scripts::LuaGetEvent);
  EXPECT_EQ(Eval(L"result = GetEvent('kept').a"), "b");
}

TEST_F(EventScriptTest, AValueThatCannotBeReadKeepsTheFormerEvent) {
  EXPECT_EQ(Eval(L"SetEvent('e', 1) local t = {} t[1] = t SetEvent('e', t) result = GetEvent('e')"), "1");
  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "test:1: Script value not read: a table contains itself");
}

// Runs at exit after the table has been destroyed (handlers run in reverse order of registration).
void AccessAfterDestruction() {
  try {
    EventTable::Instance();
  } catch (const std::logic_error& e) {
    std::_Exit(std::string(e.what()) == "Dead Reference Detected" ? 3 : 4);
  }
  std::_Exit(5);
}

TEST(EventTableDeathTest, AccessAfterDestructionAtExitRaisesDeadReference) {
  // A fresh process, so that the table is made after the handler is registered.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(&AccessAfterDestruction);
        EventTable::Instance();
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
