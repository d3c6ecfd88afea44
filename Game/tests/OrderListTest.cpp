// The orders of a bounded run (TACTICS_ORDERS): their file's lines, and what it refuses. The orders'
// road through the game screen is taken by the network games of the program (PlayNetwork.sh).
#include <gtest/gtest.h>

#include <string>

#include "Foundation/common/Exception.h"
#include "Game/OrderList.h"

namespace {

TEST(OrderList, EachLineIsAMoveAtItsTickInTheOrderOfTheTicks) {
  OrderList orders;
  orders.Parse("# the tank back\n20 move 4 -200 -200\n\n  5 move 1 10.5 -3\r\n20 move 0 1 2\n", L"orders.txt");
  ASSERT_EQ(orders.GetOrders().size(), 3u);
  EXPECT_EQ(orders.GetOrders()[0].tick, 5);
  EXPECT_EQ(orders.GetOrders()[0].unit, 1);
  EXPECT_FLOAT_EQ(orders.GetOrders()[0].x, 10.5f);
  EXPECT_FLOAT_EQ(orders.GetOrders()[0].z, -3.0f);
  // Orders of one tick keep the file's order.
  EXPECT_EQ(orders.GetOrders()[1].unit, 4);
  EXPECT_EQ(orders.GetOrders()[2].unit, 0);
}

TEST(OrderList, ALineThatIsNoOrderIsRefusedNamingTheFileAndLine) {
  for (const char* line : {"10 turn 1 2 3", "10 move 1 2", "10 move 1 2 3 4", "-1 move 1 2 3", "10 move -2 1 1", "10 move 1 nan 3",
                           "ten move 1 2 3"}) {
    SCOPED_TRACE(line);
    OrderList orders;
    try {
      orders.Parse(std::string("1 move 0 0 0\n") + line + "\n", L"orders.txt");
      ADD_FAILURE() << "accepted";
    } catch (const common::failure& error) {
      EXPECT_NE(error.message().find(L"TACTICS_ORDERS: \"orders.txt\", line 2 is not \"TICK move UNIT X Z\""), std::wstring::npos)
          << error.message().size();
    }
  }
}

}  // namespace
