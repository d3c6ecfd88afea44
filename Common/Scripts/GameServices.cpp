/*
 * Holds the do-nothing defaults of the game interface and the two pointers through which script
 * functions reach the game and the sound. An implementation overrides the operations it supports;
 * the rest report false, null or zero, or have no effect. Both pointers start null, so a caller of
 * the getters has to test the result.
 */
#include "Scripts/GameServices.h"

namespace scripts {

namespace {

// Plain pointers: whoever installs an object keeps it alive until it is replaced or uninstalled.
GameServices* installedServices = nullptr;
SoundOutput* installedSound = nullptr;

}  // namespace

// The output argument stays unwritten on false, so it may be read only after true.
bool GameServices::GetPosition(ScriptObject&, math::vec3&) { return false; }
void GameServices::SetPosition(ScriptObject&, const math::vec3&) {}
std::size_t GameServices::GetObjectCount() { return 0; }
ScriptObjectPtr GameServices::CreateObject(const std::wstring&, const math::vec3*, const float*) { return nullptr; }
ScriptObjectPtr GameServices::CreateDetonation(const std::wstring&, int, const math::vec3&, const float*) {
  return nullptr;
}
void GameServices::CreateDecal(const std::wstring&, const math::vec3&, float, float) {}
void GameServices::DoObjectScript(ScriptObject&, const std::string&, const std::wstring&) {}
void GameServices::AssignPlayer(ScriptObject&, const PlayerRef&) {}
void GameServices::SetupDieEvent(ScriptObject&, const std::wstring&) {}
// Zero matches the untouched stack: nothing was pushed.
int GameServices::PushPlayer(LuaState&, const PlayerRef&) { return 0; }
bool GameServices::GetZoneObjects(const std::wstring&, const PlayerRef&, std::vector<ScriptObjectPtr>&) { return false; }
void GameServices::AddGroup(const std::wstring&) {}
void GameServices::AssignScriptToGroup(const std::wstring&, const std::wstring&) {}
void GameServices::AssignUnitToGroup(const std::wstring&, ScriptObject&) {}
void GameServices::AssignGroupToPlayer(const std::wstring&, const PlayerRef&) {}
bool GameServices::GetHeight(const math::vec3&, bool, float&) { return false; }
// Zero is also a real index, that of the first entry in TerrainTypeNames, so the result alone does
// not show that no map answered.
int GameServices::GetTerrainType(const math::vec3&) { return 0; }
bool GameServices::IsInsideMap(const math::vec3&) { return false; }
bool GameServices::GetMapSize(float&) { return false; }
bool GameServices::GetWayPoint(const std::wstring&, math::vec3&) { return false; }

// Overwrites the former pointer without deleting or notifying the object behind it.
void SetGameServices(GameServices* services) { installedServices = services; }
GameServices* GetGameServices() { return installedServices; }

void SetSoundOutput(SoundOutput* output) { installedSound = output; }
SoundOutput* GetSoundOutput() { return installedSound; }

}  // namespace scripts
