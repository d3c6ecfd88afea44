#pragma once
// The circles that mark where the player just sent units: green for a move, red for a fire order. Each
// lives for a moment and then goes; the selection overlays draw the ones still alive.
// They age in game time, so a pause holds them. Presentation only: nothing of the simulation reads them.
#include <cstdint>
#include <vector>

#include "Foundation/math/Vector.h"

class OrderCircles {
 public:
  static constexpr std::uint32_t Green = 0xff00ff00;
  static constexpr std::uint32_t Red = 0xffff0000;
  // Seconds a circle stays.
  static constexpr float Lifetime = 1.0f;

  struct Circle {
    math::vec3 Point;
    std::uint32_t Colour = Green;
    float Born = 0.0f;
  };

  void Add(const math::vec3& point, std::uint32_t colour, float now) { circles_.push_back({point, colour, now}); }
  // Drops the circles older than their lifetime.
  void Expire(float now);
  void Clear() { circles_.clear(); }
  const std::vector<Circle>& GetCircles() const { return circles_; }

 private:
  std::vector<Circle> circles_;
};
