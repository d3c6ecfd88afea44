#pragma once
// The order record that peers exchange and replays store: 32 bytes, every field unset at -1. It sits
// here, below both the game's objects (whose command descriptors fill it) and the network session
// (which sends and stores it), so that neither has to know the other.
#include <cstddef>
#include <cstdint>

// One order as it travels between peers and into replays.
struct NetCommand {
  // Ids 1 to 6 move the local camera; 7 to 28 are unit orders; 29 runs an object's script function
  // "Debug" (the game window's debug keys). Their meaning is the command hook's.
  enum Id : std::int32_t {
    CameraMove = 1,  // parameter: direction bits 4 left, 8 right, 16 up, 32 down; 0 stops
    CameraScroll = 2,
    CameraZoom = 3,
    CameraRotate = 4,
    CameraLookAt = 5,
    CameraOffset = 6,
    StopAll = 7,
    MovingBehaviour = 8,
    FiringBehaviour = 9,
    SoldierBehaviour = 10,
    MovingStyle = 11,
    BattleState = 12,
    DefaultBehaviours = 13,
    MoveTo = 14,  // parameter: append
    TurnTo = 15,
    AttackObject = 16,  // parameter: target id
    AttackPlace = 17,
    Connect = 18,
    Disconnect = 19,
    Board = 20,
    Load = 21,
    UnloadOne = 22,  // a negative parameter unloads all
    UnloadAll = 23,
    LayMine = 24,
    SearchMines = 25,
    Demine = 26,
    Supply = 27,
    Heal = 28,
    ScriptDebug = 29,  // any object, whoever's; parameter unused
  };
  static constexpr std::int32_t LastCameraCommand = CameraOffset;
  static constexpr std::size_t WireSize = 32;

  std::int32_t id = -1;
  std::int32_t objectId = -1;
  std::int32_t parameter = -1;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  // The sending player; stamped by the session, -1 until then.
  std::int32_t player = -1;
  // The position in the list when executed; -1 until numbered.
  std::int32_t sequence = -1;

  bool IsCamera() const { return id >= 1 && id <= LastCameraCommand; }
};
