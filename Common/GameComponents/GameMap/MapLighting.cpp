/*
 * Connects a view's camera to the light and the fog: patches are streamed first, and only if that
 * reports a camera change is the shadow box refitted from the heights and ground points held in
 * the view.
 */
#include "GameComponents/GameMap/MapLighting.h"

#include <algorithm>

#include "Engine/render/Renderer.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapEffects.h"
#include "GameComponents/GameMap/ViewCache.h"
#include "GameComponents/GameMap/VisibleArea.h"

namespace map {

void UseLightCamera(render::DirLight* light) {
  if (render::Renderer* renderer = render::GetRenderer()) renderer->SetLightCamera(light);
}

void FitLightToView(const ViewCache& view, render::DirLight& light) {
  float low = view.LowY;
  float high = view.HighY;
  if (low > high) {
    // No leaf seen: the empty range (FLT_MAX, -FLT_MAX) would put the box at infinity.
    low = high = view.Area.GetGroundPoints().front().y;
    for (const math::vec3& point : view.Area.GetGroundPoints()) {
      low = std::min(low, point.y);
      high = std::max(high, point.y);
    }
  }
  VisibleArea::FitLightCamera(view.Area, light, low, high);
}

// The fit follows the streaming call because it reads the view as that call leaves it; an
// unchanged camera keeps the light's previous box.
bool UpdateViewAndLight(GameMap& map, ViewCache& view, render::DirLight& light) {
  const bool changed = map.StreamVisiblePatches(view);
  if (changed) FitLightToView(view, light);
  return changed;
}

void UpdateFogTexture(GameMap& map) {
  if (map.IsLoaded()) map.GetVisibilityMap().UpdateFogTexture();
}

}  // namespace map
