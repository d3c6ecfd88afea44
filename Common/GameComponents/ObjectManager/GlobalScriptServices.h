#pragma once
// The game's side of the global script functions: objects, players, zones, groups, the map and its
// waypoints, as the script host asks for them (scripts::GameServices). The object manager installs
// it for its lifetime, together with its object directory.
#include "Scripts/GameServices.h"

namespace objects {

class GlobalScriptServices : public scripts::GameServices {
 public:
  // The one instance; it holds nothing of its own.
  static GlobalScriptServices& Instance();

  bool GetPosition(scripts::ScriptObject& object, math::vec3& position) override;
  void SetPosition(scripts::ScriptObject& object, const math::vec3& position) override;
  std::size_t GetObjectCount() override;
  scripts::ScriptObjectPtr CreateObject(const std::wstring& descName, const math::vec3* position,
                                        const float* yaw) override;
  scripts::ScriptObjectPtr CreateDetonation(const std::wstring& descName, int terrainType, const math::vec3& position,
                                            const float* yaw) override;
  void CreateDecal(const std::wstring& descName, const math::vec3& position, float size, float angle) override;
  void DoObjectScript(scripts::ScriptObject& object, const std::string& text, const std::wstring& chunkName) override;
  void AssignPlayer(scripts::ScriptObject& object, const scripts::PlayerRef& player) override;
  void SetupDieEvent(scripts::ScriptObject& object, const std::wstring& eventName) override;

  int PushPlayer(scripts::LuaState& state, const scripts::PlayerRef& player) override;
  bool GetZoneObjects(const std::wstring& zoneName, const scripts::PlayerRef& player,
                      std::vector<scripts::ScriptObjectPtr>& out) override;

  void AddGroup(const std::wstring& name) override;
  void AssignScriptToGroup(const std::wstring& name, const std::wstring& script) override;
  void AssignUnitToGroup(const std::wstring& name, scripts::ScriptObject& unit) override;
  void AssignGroupToPlayer(const std::wstring& name, const scripts::PlayerRef& player) override;

  bool GetHeight(const math::vec3& point, bool ground, float& height) override;
  int GetTerrainType(const math::vec3& point) override;
  bool IsInsideMap(const math::vec3& point) override;
  bool GetMapSize(float& size) override;
  bool GetWayPoint(const std::wstring& name, math::vec3& position) override;
};

}  // namespace objects
