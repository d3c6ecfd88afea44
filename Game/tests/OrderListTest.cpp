// The orders of a bounded run (TACTICS_ORDERS): their file's lines, and what it refuses. The orders'
// road through the game screen is taken by the network games of the program (PlayNetwork.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Foundation/common/Exception.h"
#include "Game/Runs/OrderList.h"

namespace {

TEST(OrderList, EachLineIsAMoveOrADebugAtItsTickInTheOrderOfTheTicks) {
  OrderList orders;
  orders.Parse("# the tank back\n20 move 4 -200 -200\n\n  5 move 1 10.5 -3\r\n20 move 0 1 2\n7 debug 3\n", L"orders.txt");
  ASSERT_EQ(orders.GetOrders().size(), 4u);
  EXPECT_EQ(orders.GetOrders()[0].tick, 5);
  EXPECT_EQ(orders.GetOrders()[0].unit, 1);
  EXPECT_FLOAT_EQ(orders.GetOrders()[0].x, 10.5f);
  EXPECT_FLOAT_EQ(orders.GetOrders()[0].z, -3.0f);
  EXPECT_FALSE(orders.GetOrders()[0].debug);
  EXPECT_EQ(orders.GetOrders()[1].tick, 7);
  EXPECT_EQ(orders.GetOrders()[1].unit, 3);
  EXPECT_TRUE(orders.GetOrders()[1].debug);
  // Orders of one tick keep the file's order.
  EXPECT_EQ(orders.GetOrders()[2].unit, 4);
  EXPECT_EQ(orders.GetOrders()[3].unit, 0);
}

TEST(OrderList, ALineThatIsNoOrderIsRefusedNamingTheFileAndLine) {
  for (const char* line : {"10 turn 1 2 3", "10 move 1 2", "10 move 1 2 3 4", "-1 move 1 2 3", "10 move -2 1 1", "10 move 1 nan 3",
                           "ten move 1 2 3", "10 debug", "10 debug 1 2 3", "10 debug -1", "-1 debug 0"}) {
    SCOPED_TRACE(line);
    OrderList orders;
    try {
      orders.Parse(std::string("1 move 0 0 0\n") + line + "\n", L"orders.txt");
      ADD_FAILURE() << "accepted";
    } catch (const common::failure& error) {
      EXPECT_NE(error.message().find(L"TACTICS_ORDERS: \"orders.txt\", line 2 is neither \"TICK move UNIT X Z\" nor \"TICK debug UNIT\""),
                std::wstring::npos)
          << error.message().size();
    }
  }
}

// A file of more orders than a bounded run needs is refused as a whole, naming the bound: two hundred
// thousand orders at one tick held the run for minutes.
TEST(OrderList, AFileOfTooManyOrdersIsRefused) {
  std::string text;
  for (std::size_t i = 0; i <= OrderList::MaxOrders; ++i) text += "1 move 0 0 0\n";
  OrderList orders;
  try {
    orders.Parse(text, L"orders.txt");
    ADD_FAILURE() << "accepted";
  } catch (const common::failure& error) {
    EXPECT_NE(error.message().find(L"TACTICS_ORDERS: \"orders.txt\" holds more than 4096 orders"), std::wstring::npos);
  }
  EXPECT_TRUE(orders.GetOrders().empty());
}

// The file is read only in bounded runs, and no further than it may be long: a file that never
// ends (a device) is refused without being read to its end; outside a bounded run it is not read
// at all, so it can never take the player's selection.
TEST(OrderList, TheFileIsReadOnlyInBoundedRunsAndNoFurtherThanItsBound) {
  ::setenv(OrderList::Variable, "/dev/zero", 1);
  OrderList orders;
  EXPECT_NO_THROW(orders.ReadEnvironment(false));
  EXPECT_TRUE(orders.GetOrders().empty());
  try {
    orders.ReadEnvironment(true);
    ADD_FAILURE() << "read";
  } catch (const common::failure& error) {
    EXPECT_NE(error.message().find(L"TACTICS_ORDERS: \"/dev/zero\" holds more than 262144 bytes"), std::wstring::npos)
        << error.what();
  }
  ::unsetenv(OrderList::Variable);
}

}  // namespace
