#pragma once
// Cursor files as the system reads them: a static cursor (".cur", also an icon file) or an animated
// one (".ani": a RIFF "ACON" form with its "anih" header, optional "rate" and "seq " lists and the
// "icon" frames, each a cursor file of its own). Images are 32-bit (alpha, or the AND mask when the
// alpha is empty) or 24-bit with the AND mask, or PNG; other depths are refused.
//
// The reader takes outside data: every count, offset and size is checked against the bytes there are,
// and a refusal says why in plain text. Nothing here throws. The writers serve the data tools and tests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// One cursor image: ARGB texels, rows top first, and the hot spot inside it.
struct CursorImage {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<std::uint32_t> argb;
};

// The frames of a cursor and the steps that show them: step i shows frame sequence[i] for rates[i]
// sixtieths of a second. A static cursor is one frame shown by one step.
struct CursorAnimation {
  std::vector<CursorImage> frames;
  std::vector<std::uint32_t> sequence;
  std::vector<std::uint32_t> rates;
};

// The largest width or height of a cursor image, and the most frames and steps an animation holds.
constexpr int MaxCursorSide = 256;
constexpr std::size_t MaxCursorFrames = 1024;
constexpr std::size_t MaxCursorSteps = 4096;

// Reads a ".cur" (or ".ico") or ".ani" file from memory. False, with the reason in `why`, for data
// that is not a readable cursor.
bool ReadCursorFile(const std::uint8_t* data, std::size_t size, CursorAnimation& out, std::string& why);

// The step shown `seconds` after the cursor was selected; the animation repeats. Steps of rate 0 are
// never shown; a cursor whose steps all have rate 0 shows step 0.
std::size_t CursorStepAt(const CursorAnimation& cursor, double seconds);

// A ".cur" file of one image (32-bit texels with an AND mask from the alpha).
std::vector<std::uint8_t> WriteCurFile(const CursorImage& image);
// An ".ani" file of the frames, rates and sequence.
std::vector<std::uint8_t> WriteAniFile(const CursorAnimation& cursor);

}  // namespace platform
