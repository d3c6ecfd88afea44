#pragma once
// The two effects the map pictures of the game screens draw with: the tactical background, a part of
// the minimap texture darkened where the player sees nothing, and the cells of the whole-map mode, the
// same picture tinted by each cell's vertex colour under the war fog. Both are GUI effects (pixels in,
// "TLParameters" from the view) with the war-fog parameters of the world effects; like the GUI's own,
// one of each exists while an instance holds it.
#include <utility>

#include "Engine/render/WarFogHelper.h"
#include "Gui/GuiEffects.h"

// What both share: a GUI effect with the war-fog parameters, begun as the file expects them.
class FoggedScreenEffect : public gui::ScreenEffect, public render::WarFogHelper {
 public:
  // Technique 0, the implementation's Begin, then the fog and the view's parameters.
  int Begin() override;

 protected:
  FoggedScreenEffect(render::EffectImplPtr impl, const wchar_t* name, int priority);
};

class MiniMapEffect : public FoggedScreenEffect {
 public:
  static constexpr const wchar_t* RegistryName = L"GUIMiniMapDraw";
  static constexpr const wchar_t* EffectFile = L"Effects/gui_fog";
  static constexpr int Priority = 1600;
  explicit MiniMapEffect(render::EffectImplPtr impl) : FoggedScreenEffect(std::move(impl), RegistryName, Priority) {}
};

class StrategicMiniMapEffect : public FoggedScreenEffect {
 public:
  static constexpr const wchar_t* RegistryName = L"GUIStrategicMiniMapDraw";
  static constexpr const wchar_t* EffectFile = L"Effects/gui_strategic";
  static constexpr int Priority = 1610;
  explicit StrategicMiniMapEffect(render::EffectImplPtr impl)
      : FoggedScreenEffect(std::move(impl), RegistryName, Priority) {}
};

// The instances draw one texture each, as the GUI's textured instances do.
class MiniMapEffectInstance : public gui::TexturedEffectInstance {
 public:
  MiniMapEffectInstance();
};

class StrategicMiniMapEffectInstance : public gui::TexturedEffectInstance {
 public:
  StrategicMiniMapEffectInstance();
};
