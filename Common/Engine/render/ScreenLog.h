#pragma once
// The on-screen log: short-lived lines, warnings and errors shown over the picture for a few seconds.
// Lines age by the clock time between two draws; while the log is hidden nothing ages, so the first
// draw after showing it again drops what has run out meanwhile.
#include <cstdint>
#include <list>
#include <string>

#include "Foundation/common/Timer.h"

namespace render {

class Renderer;

class ScreenLog {
 public:
  enum ColorIndex { Normal = 0, User1 = 1, User2 = 2, User3 = 3, Warning = 4, Error = 5, ColorCount = 6 };

  struct Line {
    float TimeToLive = 0.0f;
    std::wstring Text;
    int Color = Normal;
  };

  explicit ScreenLog(const platform::ClockSource& clock = platform::CurrentClock());

  // Appends a line of the colour, living the current life. A colour index outside 0..5 adds nothing.
  void Add(const std::wstring& text, int color);
  // New position and life; lines already shown keep their remaining time.
  void Setup(int x, int y, float life);
  // Sets a colour; an index outside 0..5 changes nothing.
  void SetColor(int index, std::uint32_t argb);
  std::uint32_t GetColor(int index) const;

  // Ages the lines by the clock time since the last draw and queues the living ones as text, oldest
  // lowest, from y (counted up from the viewport's bottom when negative) upwards by the height of
  // "0" in the "Default" font; lines run out or past the top edge are dropped.
  void Draw(Renderer& renderer);

  const std::list<Line>& Lines() const { return lines_; }
  int X() const { return x_; }
  int Y() const { return y_; }
  float Life() const { return life_; }

 private:
  std::list<Line> lines_;
  common::Timer clock_;
  int x_ = 10;
  int y_ = -20;
  float life_ = 3.0f;
  std::uint32_t colors_[ColorCount] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFF00, 0xFFFF0000};
};

}  // namespace render
