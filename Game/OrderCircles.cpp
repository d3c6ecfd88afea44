/*
 * Drops expired circles, keeping the others in order; one aged exactly Lifetime stays.
 */
#include "Game/OrderCircles.h"

#include <algorithm>

void OrderCircles::Expire(float now) {
  circles_.erase(std::remove_if(circles_.begin(), circles_.end(),
                                [now](const Circle& circle) { return now - circle.Born > Lifetime; }),
                 circles_.end());
}
