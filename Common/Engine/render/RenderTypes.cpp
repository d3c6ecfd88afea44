#include "Engine/render/RenderTypes.h"

namespace render {

// A size below 1 is taken as 1, as views take it, so the parameters stay finite.
TLParams MakeTLParams(int width, int height) {
  const float w = static_cast<float>(width < 1 ? 1 : width);
  const float h = static_cast<float>(height < 1 ? 1 : height);
  return TLParams(1.0f / w, 1.0f / h, (w - 1.0f) / w, (h - 1.0f) / h);
}

ViewportTL MakeViewportTL(int x, int y, int width, int height, float minZ, float maxZ) {
  ViewportTL v;
  v.viewport = Viewport{x, y, width, height, minZ, maxZ};
  v.tl = MakeTLParams(width, height);
  return v;
}

}  // namespace render
