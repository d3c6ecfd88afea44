#pragma once
// One input of the cursor file target, also replayed by the platform tests: the bytes as a ".cur" or
// ".ani" file. A cursor that reads must hold every texel its frames promise, steps that name its
// frames, and become a cursor the window layer takes.
#include <cstdint>
#include <string>

#include "Platform/Window/Cursor.h"
#include "Platform/Window/CursorFile.h"

namespace fuzz {

inline volatile std::uint32_t cursorSink;

// Raised (or printed and aborted on) for an input the reader accepted wrongly.
template <class OnFinding>
void ReadCursorBytes(const std::string& bytes, OnFinding finding) {
  platform::CursorAnimation cursor;
  std::string why;
  if (!platform::ReadCursorFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), cursor, why)) {
    if (why.empty()) finding("a refusal without a reason");
    return;
  }
  if (cursor.frames.empty() || cursor.sequence.empty() || cursor.rates.size() != cursor.sequence.size())
    finding("a cursor without frames or steps read");
  for (const platform::CursorImage& frame : cursor.frames) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.argb.size() != static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height))
      finding("a frame whose texels do not fill it");
    if (frame.hotX < 0 || frame.hotX >= frame.width || frame.hotY < 0 || frame.hotY >= frame.height)
      finding("a hot spot outside its frame");
    cursorSink = frame.argb.back();
  }
  for (std::uint32_t frame : cursor.sequence) {
    if (frame >= cursor.frames.size()) finding("a step naming no frame");
  }
  for (double seconds : {0.0, 0.5, 1e9}) {
    if (platform::CursorStepAt(cursor, seconds) >= cursor.sequence.size()) finding("a time showing no step");
  }
  const platform::CursorHandle handle = platform::CreateCursor(std::move(cursor));
  if (handle == nullptr) finding("a cursor read but not taken");
  platform::DestroyCursor(handle);
}

}  // namespace fuzz
