#pragma once
// What the HUD panels ask of the game screen they sit on (the game window): the active order button,
// the orders a minimap click gives, the menu, the pause, the panels' own toggles, the strategic map,
// the unit icons and the highlighted object. The panels know the screen only as this, so that the
// screen, which makes them, may call them.
#include <cstdint>

#include "Engine/render/RenderFwd.h"
#include "Foundation/math/Vector.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"

class Shell;

class PanelHost {
 public:
  // Order modes (the active order button).
  enum OrderMode : std::int32_t {
    ModeNone = 0,
    ModeMove = 1,
    ModeAttackObject = 2,
    ModeAssault = 3,
    ModeAttackPlace = 4,
    ModeTurn = 5,
    ModeMine = 9,
    ModeSupply = 10,
    ModeHeal = 11,
  };

  virtual Shell& GetShell() const = 0;

  // ---- the order buttons
  virtual std::int32_t GetOrderMode() const = 0;
  virtual void SetOrderMode(std::int32_t mode) = 0;
  // The in-game menu (the owner is told).
  virtual void RequestMenu() = 0;
  virtual void TogglePause() = 0;
  // The open and the collapsed forms of the buttons panel, and of the minimap, swap.
  virtual void ToggleButtonsPanel() = 0;
  virtual void ToggleMinimap() = 0;
  // 2 shows the strategic map in place of the screen, 1 goes back; nothing without the map.
  virtual void ShowStrategicMap(int command) = 0;

  // ---- the minimap's clicks: the map's own point stands
  virtual void AttackPlaceFromMap(const math::vec3& point) = 0;
  virtual void IssueGroupMove(bool queue, const math::vec3& point) = 0;

  // ---- the icons
  virtual const render::TexturePtr& GetUnitIconTexture() const = 0;
  // The texture coordinates of the object's cell in the unit-icon texture; false without a texture.
  virtual bool GetUnitIconCell(const objects::GameObject& object, math::vec2& uv0, math::vec2& uv1) const = 0;
  // The object the world highlight and labels show; a panel may point at one.
  virtual void SetHighlighted(const objects::GameObjectPtr& object) = 0;

 protected:
  ~PanelHost() = default;
};
