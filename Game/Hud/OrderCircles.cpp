/*
 * Keeps a list of timed circles and hands them to the label renderer. Add stores the birth time,
 * Expire removes old circles and picks each remaining one's texture cell, and Draw submits them. A
 * new circle has no proper cell until Expire runs, so Expire belongs before Draw in a frame.
 */
#include "Game/Hud/OrderCircles.h"

#include <algorithm>

#include "Engine/render/Texture.h"
#include "Game/Session/LabelRender.h"
#include "Gui/Resource.h"

OrderCircles::OrderCircles()
    : green_(gui::LoadResourceTexture(GreenTexture)), red_(gui::LoadResourceTexture(RedTexture)) {}

OrderCircles::~OrderCircles() = default;

void OrderCircles::Add(const math::vec3& point, std::uint32_t colour, float now) {
  Circle circle;
  circle.Point = point;
  circle.Colour = colour;
  circle.Born = now;
  // A colour other than Red gets the green texture.
  circle.Texture = colour == Red ? red_ : green_;
  circles_.push_back(circle);
}

int OrderCircles::FrameAt(float age) {
  const int frame = static_cast<int>(age * FramesPerSecond);
  // Frames past 3 run backwards: age 0.7 gives 4, which becomes 2.
  return frame > 3 ? 6 - frame : frame;
}

void OrderCircles::Expire(float now) {
  circles_.erase(std::remove_if(circles_.begin(), circles_.end(),
                                [now](const Circle& circle) { return now - circle.Born > Lifetime; }),
                 circles_.end());
  for (Circle& circle : circles_) {
    // A circle born later than now (a clock set back) shows its first frame.
    const int frame = std::max(0, FrameAt(now - circle.Born));
    // The four frames fill a two by two grid: frame 2 starts at (0, 0.5), frame 3 at (0.5, 0.5).
    circle.TexMin = math::vec2(0.5f * static_cast<float>(frame % 2), 0.5f * static_cast<float>(frame / 2));
    circle.TexMax = math::vec2(circle.TexMin.x + 0.5f, circle.TexMin.y + 0.5f);
  }
}

void OrderCircles::Draw(const math::vec3& viewDirection) {
  managers::LabelRender& labels = managers::LabelRender::Instance();
  // Looking straight down, y is -1 and the height is 1; looking along the ground it is 0.
  const float height = -viewDirection.y;
  for (Circle& circle : circles_) {
    circle.HeightFactor = height;
    if (circle.Texture) labels.AddLabel(circle.Texture, circle.Point, circle.HeightFactor, circle.TexMin, circle.TexMax);
  }
}
