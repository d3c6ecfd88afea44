// The order files of bounded runs (TACTICS_ORDERS): any bytes give orders with finite points at ticks
// and places of at least 0, in the order of their ticks, or a failure naming the line; nothing crashes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Foundation/common/Exception.h"
#include "Game/Runs/OrderList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OrderList orders;
  try {
    orders.Parse(std::string(reinterpret_cast<const char*>(data), size), L"fuzz.orders");
  } catch (const common::failure&) {
    return 0;
  }
  int tick = 0;
  for (const OrderList::Order& order : orders.GetOrders()) {
    if (order.tick < tick || order.unit < 0 || !std::isfinite(order.x) || !std::isfinite(order.z)) std::abort();
    tick = order.tick;
  }
  return 0;
}
