#pragma once
// Plain records that cross the renderer interface: colours, view parameters, viewports, the surface
// selector and lock record of textures, fog settings and cursor descriptions. All are values copied
// whole.
#include <cstdint>
#include <string>

#include "Engine/render/RenderFwd.h"
#include "Foundation/math/Color.h"
#include "Foundation/math/Vector.h"

namespace render {

// The colour of every drawing operation: red, green, blue, alpha with 1.0 as full.
using ColorValue = math::color4;

// A view's screen-space parameters for width W and height H: 1/W, 1/H, (W-1)/W, (H-1)/H.
using TLParams = math::vec4;
TLParams MakeTLParams(int width, int height);

// Parameters of a view's back buffers; also the renderer's full-screen parameters. Formats are
// PixelFormat ids.
struct ViewParams {
  std::int32_t Width = 0;  // 0 is taken as 1 when a view is made
  std::int32_t Height = 0;
  std::int32_t BackBufferCount = 1;
  std::int32_t ColorFormat = 51;  // "Undefined Format"
  std::int32_t SwapMode = 0;      // 0 discard, 1 flip, 2 copy
  std::int32_t Windowed = 1;
  std::int32_t DepthFormat = 51;  // 51: no depth buffer
  std::int32_t RefreshRate = 60;  // full screen only

  ViewParams() = default;
  ViewParams(std::int32_t width, std::int32_t height, std::int32_t backBufferCount, std::int32_t colorFormat,
             std::int32_t swapMode, std::int32_t windowed, std::int32_t depthFormat, std::int32_t refreshRate)
      : Width(width), Height(height), BackBufferCount(backBufferCount), ColorFormat(colorFormat),
        SwapMode(swapMode), Windowed(windowed), DepthFormat(depthFormat), RefreshRate(refreshRate) {}
};

// The screen rectangle a view draws into, in pixels, and its depth range.
struct Viewport {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  float MinZ = 0.0f;
  float MaxZ = 1.0f;
};

// A viewport as views hold it: the rectangle and depth range, then its screen-space parameters.
struct ViewportTL {
  Viewport viewport;
  TLParams tl;
};
ViewportTL MakeViewportTL(int x, int y, int width, int height, float minZ, float maxZ);

// A rectangle in pixels or texels: left and top inside, right and bottom past the last.
struct Rect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};

// One surface of a texture: a mip level, and of it the slice of a volume or the face (0..5) of a cube.
struct SurfaceSelector {
  std::int32_t Level = 0;
  std::int32_t Slice = 0;
  std::int32_t Face = 0;
};

// The record of a texture lock, and of texels read back into memory. Data points into the texture
// while a lock lasts; after Renderer::GetTextureSurfaceData it points at a block of bytes allocated
// as std::uint8_t[] that Renderer::ReleaseTextureData frees.
struct SurfaceData {
  std::int32_t Level = 0;
  std::int32_t Slice = 0;
  std::int32_t Face = 0;
  std::int32_t Modified = 0;  // set by the writer before the unlock
  std::int32_t Mode = 0;      // 1 read, 2 write
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t BytesPerPixel = 0;
  std::int32_t Pitch = 0;  // bytes per row
  std::int32_t Format = 51;
  void* Data = nullptr;

  SurfaceSelector Selector() const { return {Level, Slice, Face}; }
};

// Fog as the game session keeps and the renderer applies it.
struct FogParameters {
  float Start = 0.0f;
  float End = 0.0f;
  float Density = 0.05f;
  ColorValue Color;
  bool RangeBased = false;
  bool Enable = false;
  std::int32_t Formula = 1;  // 0 linear, 1 exponential, 2 exponential squared
  std::int32_t Mode = 1;     // 1 table fog, any other vertex fog

  // Archive form: "Formula", "Mode", "RangeBased", "Enable", "Color", "Start", "End", "Density".
  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// What a cursor description file holds: a static cursor or a strip of animation frames.
struct CursorDesc {
  std::int32_t HotSpotX = 0;
  std::int32_t HotSpotY = 0;
  std::int32_t Size = 0;  // width and height of the cursor and of each frame, pixels
  std::wstring Texture;
  float AnimationSpeed = 0.0f;   // seconds per frame
  float AnimationPeriod = 0.0f;  // seconds per cycle
  std::int32_t AnimationFrames = 0;  // below 2: static
  bool LoopAnimation = false;
};

}  // namespace render
