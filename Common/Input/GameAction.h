#pragma once
// One queued input action: what the input thread saw in one poll, handed once per frame to the GUI,
// the game screen and the application's hotkeys.
#include <cstdint>
#include <vector>

namespace input {

// GameAction::ID values below the bound action ids.
constexpr std::int16_t ActionCharacter = 1;
constexpr std::int16_t ActionMouseMoved = 2;
constexpr std::int16_t ActionKeyPressed = 3;   // 2 + key state
constexpr std::int16_t ActionKeyReleased = 4;
constexpr std::int16_t ActionKeyHeld = 5;
constexpr std::int16_t ActionFirstBound = 100;  // bound action ids start here

// GameAction::Flags bits.
constexpr std::int32_t ActionFlagFromBinding = 0x01;  // a raw key action repeating a key of the binding just queued
constexpr std::int32_t ActionFlagShift = 0x02;
constexpr std::int32_t ActionFlagCtrl = 0x04;
constexpr std::int32_t ActionFlagAlt = 0x08;
constexpr std::int32_t ActionFlagMouseButton0 = 0x10;
constexpr std::int32_t ActionFlagMouseButton1 = 0x20;
constexpr std::int32_t ActionFlagMouseButton2 = 0x40;

struct GameAction {
  // 1 character typed, 2 mouse moved, 3 to 6 a raw key action (2 + key state), 100 and up a bound action.
  std::int16_t ID = 0;
  // For the raw key actions queued right after a bound action: that action's id; else 0.
  std::int16_t GeneratedActionID = 0;
  // The poll's mouse movement (x, y) and wheel notches.
  std::int32_t AxisX = 0;
  std::int32_t AxisY = 0;
  std::int32_t AxisZ = 0;
  // The cursor at the poll, in client coordinates of the cursor window.
  std::int32_t MPosX = 0;
  std::int32_t MPosY = 0;
  // The poll's joystick axes, -3 to 4 each.
  std::int32_t AxisLX = 0;
  std::int32_t AxisLY = 0;
  std::int32_t AxisRX = 0;
  std::int32_t AxisRY = 0;
  // The character (ID 1) or the key code (IDs 3 to 6).
  std::int16_t Key = 0;
  // ActionFlag... bits; 0 for bound and mouse-moved actions.
  std::int32_t Flags = 0;
};

using GameActions = std::vector<GameAction>;

}  // namespace input
