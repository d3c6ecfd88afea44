/*
 * Keeps a list of timed text lines, oldest first, which Add extends and each Draw ages, queues on
 * the renderer and prunes in one pass.
 */
#include "Engine/render/ScreenLog.h"

#include "Engine/render/Renderer.h"

namespace render {

ScreenLog::ScreenLog(const platform::ClockSource& clock) : clock_(true, clock) {}

void ScreenLog::Add(const std::wstring& text, int color) {
  if (color < 0 || color >= ColorCount) return;
  lines_.push_back(Line{life_, text, color});
}

void ScreenLog::Setup(int x, int y, float life) {
  x_ = x;
  y_ = y;
  life_ = life;
}

void ScreenLog::SetColor(int index, std::uint32_t argb) {
  if (index >= 0 && index < ColorCount) colors_[index] = argb;
}

std::uint32_t ScreenLog::GetColor(int index) const {
  return index >= 0 && index < ColorCount ? colors_[index] : 0;
}

void ScreenLog::Draw(Renderer& renderer) {
  clock_.Update();
  const float dt = clock_.DeltaSeconds();
  int position = y_;
  // With y = -20 and a viewport 600 high, the oldest line starts at 580.
  if (position < 0) position += renderer.GetViewport().Height;
  for (auto it = lines_.begin(); it != lines_.end();) {
    it->TimeToLive -= dt;
    // Once position reaches 0, all remaining lines are erased too, and these are the newest.
    if (it->TimeToLive > 0.0f && position > 0) {
      renderer.DrawText(it->Text, x_, position, colors_[it->Color]);
      int width = 0, height = 0;
      renderer.GetTextExtent(L"0", width, height);
      // The row height comes from "0", so an empty text still takes a row.
      position -= height;
      ++it;
    } else {
      it = lines_.erase(it);
    }
  }
}

}  // namespace render
