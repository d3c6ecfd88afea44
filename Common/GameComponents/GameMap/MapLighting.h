#pragma once
// What the game session calls for the map's light and war fog: the scene's directional light becomes
// the renderer's light camera (the shadow pass draws from it), its shadow box is refitted around the
// ground a view sees whenever that view's camera changed, and the fog texture is refilled every frame.
// Presentation only: nothing here touches the simulation.
namespace render {
class DirLight;
}

namespace map {

class GameMap;
struct ViewCache;

// Makes the light the renderer's light camera; nullptr takes it away. Nothing without a renderer.
void UseLightCamera(render::DirLight* light);
// Fits the light's shadow box around the view's ground points between the heights of its visible
// object leaves; a view that sees no leaf takes the ground points' own lowest and highest heights.
void FitLightToView(const ViewCache& view, render::DirLight& light);
// The game's per-frame view update: streams the view's patches and, when its camera changed, refits
// the light around what it now sees. Returns whether the camera changed.
bool UpdateViewAndLight(GameMap& map, ViewCache& view, render::DirLight& light);
// Refills the loaded map's fog texture when what the viewing player sees changed.
void UpdateFogTexture(GameMap& map);

}  // namespace map
