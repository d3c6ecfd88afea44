#pragma once
// The circles that mark where the player just sent units: green for a move, red for a fire order. Each
// lives for a moment, pulsing through the four cells of its texture, and then goes; they are drawn as
// camera-facing labels that flatten as the camera looks more along the ground.
// They age in game time, so a pause holds them. Presentation only: nothing of the simulation reads them.
#include <cstdint>
#include <vector>

#include "Engine/render/RenderFwd.h"
#include "Foundation/math/Vector.h"

class OrderCircles {
 public:
  static constexpr std::uint32_t Green = 0xff00ff00;
  static constexpr std::uint32_t Red = 0xffff0000;
  // Seconds a circle stays.
  static constexpr float Lifetime = 1.05f;
  // Animation frames per second: frames 0, 1, 2, 3, 2, 1, 0 over the lifetime.
  static constexpr float FramesPerSecond = 6.6666665f;
  static constexpr const wchar_t* GreenTexture = L"Cursors/circle_green.dds";
  static constexpr const wchar_t* RedTexture = L"Cursors/circle_red.dds";

  struct Circle {
    math::vec3 Point;
    std::uint32_t Colour = Green;
    float Born = 0.0f;
    render::TexturePtr Texture;
    math::vec2 TexMin{0.0f, 0.0f};
    math::vec2 TexMax{0.25f, 0.25f};
    float HeightFactor = 1.0f;
  };

  // Loads both circle textures (a texture that does not load draws as none).
  OrderCircles();
  ~OrderCircles();
  OrderCircles(const OrderCircles&) = delete;
  OrderCircles& operator=(const OrderCircles&) = delete;

  void Add(const math::vec3& point, std::uint32_t colour, float now);
  void AddMove(const math::vec3& point, float now) { Add(point, Green, now); }  // For tests.
  void AddAttack(const math::vec3& point, float now) { Add(point, Red, now); }  // For tests.
  // Drops the circles older than their lifetime and moves the others to their animation frame.
  void Expire(float now);
  // Every circle to the label renderer, its height the downward part of the camera's view direction.
  void Draw(const math::vec3& viewDirection);
  void Clear() { circles_.clear(); }
  const std::vector<Circle>& GetCircles() const { return circles_; }  // For tests.

  // The animation frame of a circle of that age: 0 to 3 and back.
  static int FrameAt(float age);

 private:
  std::vector<Circle> circles_;
  render::TexturePtr green_;
  render::TexturePtr red_;
};
