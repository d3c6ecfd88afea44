#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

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

TEST_F(EventTableTest, NamesAreExactAndCaseSensitive) {
  table.Set(L"log.object.Create", nullptr);
  EXPECT_TRUE(table.IsPresent(L"log.object.Create"));
  EXPECT_FALSE(table.IsPresent(L"log.object.create"));
  EXPECT_FALSE(table.IsPresent(L"log.object"));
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
