#pragma once
// What the strategic map asks of the game screen it opens over (the game window): the way back, the
// pause, the chosen objective, the player's unit groups and the screen's cursors. The map knows the
// screen only as this, so that the screen may open the map.
#include <vector>

#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/MissionObjective.h"

class Shell;

class MapHost {
 public:
  static constexpr int GroupCount = 10;
  // Mouse cursors of the renderer's system cursors, in the order the application loads them.
  enum CursorId : int {
    CursorStandard = 0,
    CursorStandardRed = 1,
    CursorMove = 2,
    CursorAimActive = 3,
    CursorAssault = 4,
    CursorRangedAttack = 5,
    CursorUp = 6,
    CursorDown = 7,
    CursorLeft = 8,
    CursorRight = 9,
    CursorRightUp = 10,
    CursorRightDown = 11,
    CursorLeftUp = 12,
    CursorLeftDown = 13,
    CursorCameraRotate = 14,
    CursorAimLock = 15,
    CursorHook = 16,
    CursorLoadSoldiers = 17,
    CursorUnloadSoldiers = 18,
    CursorBulletsFuel = 19,
    CursorHealthRepair = 20,
  };

  virtual Shell& GetShell() const = 0;
  // 2 shows the strategic map in place of the screen, 1 goes back; nothing without the map.
  virtual void ShowStrategicMap(int command) = 0;
  virtual void TogglePause() = 0;
  virtual bool IsPaused() const = 0;
  virtual void SetCurrentObjective(const scripts::MissionObjectivePtr& objective) = 0;
  // The group (0 to GroupCount - 1) the object belongs to; -1 for none.
  virtual int GroupIndexOf(const objects::GameObject& object) const = 0;
  virtual const std::vector<objects::GameObjectPtr>& GetGroupMembers(int group) const = 0;

 protected:
  ~MapHost() = default;
};
