#include "Game/Session/Game.h"

#include <algorithm>

#include "Descs/descs/DescCache.h"
#include "Engine/render/Renderer.h"
#include "Engine/sound/SoundManager.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Fnv1a.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/math/Random.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyPath.h"
#include "Game/Base/Shell.h"
#include "Game/Session/GameFolders.h"
#include "Game/Session/LabelRender.h"
#include "Game/Session/MissionData.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/ViewCache.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "GameComponents/WayPointManager/WayPointManager.h"
#include "Models/ModelCache.h"
#include "Network/NetGame.h"
#include "Network/NetInterface.h"
#include "Particles/ParticleSystemPool.h"
#include "Scripts/EventTable.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaText.h"
#include "Scripts/LuaValueFile.h"
#include "Scripts/ScriptBudgets.h"
#include "Scripts/ScriptFiles.h"

// Told by the renderer after a lost device was reset: the map view's objects enter it again, so that
// the standing ones hand their models to the view's new batches.
class Game::Reinstancer : public render::RestoreResourceHandler {
 public:
  explicit Reinstancer(Game& game) : game_(game) {}
  void Restore() override {
    map::ViewCache* view = game_.GetMapView();
    if (view == nullptr) return;
    map::GameMap& map = map::GameMap::Instance();
    map.SetFlags(map::GameMap::StaticSetChanged | map::GameMap::MovingSetChanged, true);
    map.UpdateDrawSets(*view);
  }

 private:
  Game& game_;
};

Game& Game::Instance() { return common::Singleton<Game>::Instance(); }

Game::Game()
    : reinstancer_(std::make_unique<Reinstancer>(*this)),
      tickDriver_(std::make_unique<TickDriver>()),
      netCommands_([this]() -> TickDriver& { return *tickDriver_; }) {
  ResetLight();
  RegisterScriptFunctions();
}

void Game::ResetLight() {
  ResetLightAndCamera();
  fog_ = render::FogParameters();
}

Game::~Game() {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer != nullptr && renderer->GetRestoreResourceHandler() == reinstancer_.get()) {
    renderer->SetRestoreResourceHandler(nullptr);
  }
}

void Game::Reset() {
  ReleaseManagers();
  name_.clear();
  mapName_.clear();
  folder_ = poly::PolyContext(boost::intrusive_ptr<poly::PolyContext::Impl>());
  camera_.StopFollow();
  camera_.ApplySettings(map::MapCameraSettings(), 1.0f);
  camera_.ApplyZoom(0.0f);
  camera_.Id = -1;
  mapView_ = false;
  cameraMoved_ = true;
  cameraLocked_ = false;
  messageBoxes_ = true;
  ResetLight();
  // No flight and no zoom easing left over: the zoom target is the near end of the range.
  camera_.JumpTo(camera_.eye, camera_.dir, camera_.up);
  camera_.SetZoomFromPoint(camera_.eye + camera_.dir * camera_.GetNearDistance());
  clock_ = common::Timer();
  xmlFiles_ = true;
  waiting_ = false;
  scripts_ = false;
  epoch_ = -1;
  viewCenter_ = math::vec3();
  tickDriver_ = std::make_unique<TickDriver>();
  tickGate_ = nullptr;
  tickObserver_ = nullptr;
  poly::ReadJournal::Close();
  missionFiles_.clear();
  missionFilesComplete_ = true;
  dataDigest_.reset();
  tickLimit_ = 0;
  scriptState_.Create();
  netCommands_.Reset();
  RegisterScriptFunctions();
  scripts::ResetScriptDataWrites();
  scripts::BeginScriptFiles(false);
}

void Game::StartMission() {
  waiting_ = false;
  managers::TimeManager& time = managers::TimeManager::Instance();
  time.Clock().Start();
  clock_.Start();
  epoch_ = -1;
  map::GameMap::Instance().GetVisibilityMap().Reset();
  tickDriver_->Reset();
  RunStartScripts();
  SetScreenSignalsAside();
  // What the mission's load read ends here: the digest a network game's join compares covers it.
  if (poly::ReadJournal::IsOpen()) missionFiles_ = poly::ReadJournal::Close(&missionFilesComplete_);
}

std::uint64_t Game::GetDataDigest() {
  if (!HasName()) return 0;
  if (poly::ReadJournal::IsOpen()) missionFiles_ = poly::ReadJournal::Close(&missionFilesComplete_);
  if (!dataDigest_) {
    dataDigest_ = MissionDataDigest(name_, missionFiles_);
    if (!missionFilesComplete_) {
      debug::LogFormat(common::format(L"Mission \"%s\": its load read more than %d files; its digest covers the first") % name_ %
                       static_cast<int>(poly::ReadJournal::MaxFiles));
    }
  }
  return *dataDigest_;
}

std::uint64_t Game::ScriptValuesDigest() const { return HasName() ? scripts::LuaState::ValuesDigest() : 0; }

std::uint64_t Game::ScriptsDigest() {
  const std::uint64_t states = scripts::LuaState::StatesDigest();
  const std::uint64_t events = scripts::EventTable::Instance().Digest();
  // Folded unevenly: no two parts cancel each other.
  std::uint64_t digest = states ^ (events * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull);
  for (const std::uint64_t part : {scripts::LuaState::GeneratorsDigest(), scripts::ScriptFilesDigest(),
                                   scripts::LuaState::ChangesDigest()}) {
    digest = common::Spread(digest) + part;
  }
  return digest;
}

void Game::SetScreenSignalsAside() {
  scripts::EventTable& events = scripts::EventTable::Instance();
  for (const wchar_t* name : ScreenSignals) events.SetAside(name);
}

void Game::CallMissionHook(const char* name) {
  scripts::LuaState& state = scriptState_;
  const int top = state.GetTop();
  state.GetGlobal(name);
  // Protected: a failing hook is reported by the script's own handler and the mission goes on.
  if (state.IsFunction(-1)) state.Call(0, 0, name);
  state.SetTop(top);
}

void Game::RunStartScripts() {
  if (!scripts_) return;
  CallMissionHook("Initialize");
  scripts::LuaState& state = scriptState_;
  const int top = state.GetTop();
  state.GetGlobal("Main");
  const bool hasMain = state.IsFunction(-1);
  state.SetTop(top);
  if (!hasMain) {
    state.GetGlobal("MainAI");
    if (state.IsFunction(-1)) {
      state.SetGlobal("Main");
    }
  }
  state.SetTop(top);
}

bool Game::AllowTick(int tick) {
  if (tickGate_) return tickGate_(tick);
  return network::NetGame::Instance().Tick(tick);
}


void Game::Update() {
  // A frame of a script's message box, run from inside a tick or the mission start.
  if (scriptBoxes_ > 0) return;
  managers::TimeManager& time = managers::TimeManager::Instance();
  common::Timer& gameClock = time.Clock();
  const int startTick = time.GetTick();
  int due = startTick - epoch_;
  // A bounded run stops at its bound even in a frame that is late by more than what is left of it.
  if (tickLimit_ > 0) due = std::min(due, tickLimit_ - 1 - epoch_);
  // A late frame runs its ticks with the clock held, so that each tick sees its own time and the
  // clock comes back to where the frame found it.
  const bool catchUp = due > 1;
  if (catchUp) gameClock.Freeze(true);
  for (int i = 0; i < due; ++i) {
    const int epoch = epoch_;
    if (!AllowTick(epoch + 1)) {
      // Another player's orders for this tick are missing: stand still until they come.
      if (!waiting_) gameClock.Freeze(true);
      waiting_ = true;
      if (catchUp) {
        time.SetTick(startTick);
        gameClock.Freeze(false);
      }
      return;
    }
    if (waiting_) gameClock.Freeze(false);
    waiting_ = false;
    epoch_ = epoch + 1;
    if (catchUp) time.SetTick(epoch + 1);
    tickDriver_->Update(epoch + 2);
    netCommands_.EndTick();
    map::GameMap::Instance().GetVisibilityMap().Update(1);
    if (scripts_) CallMissionHook("Main");
    SetScreenSignalsAside();
    if (tickObserver_) tickObserver_(epoch + 1);
  }
  if (catchUp) gameClock.Freeze(false);
}

void Game::UpdateTimers() {
  managers::TimeManager::Instance().Update();
  clock_.Update();
}

void Game::StepTimers(float seconds) {
  managers::TimeManager::Instance().Advance(seconds);
  clock_.Step(seconds);
}

void Game::SetFixedStep(bool fixed) {
  managers::TimeManager::Instance().Clock().SetManualStep(fixed);
  clock_.SetManualStep(fixed);
}

void Game::SetGameFolder(const std::wstring& name, bool create) {
  for (const std::wstring& component : poly::PolyPath(name)) {
    if (component == L"..") throw common::access_violation_error(L"Games/" + name);
  }
  poly::PolyContext folder = poly::PolyContext().Confined().GetSubContext(L"Games/", create).GetSubContext(name, create);
  name_ = name;
  folder_ = folder;
}

namespace {

// A damaged script (one that does not compile) fails the load, naming the file and the compiler's
// message. One that compiles runs, and its run-time errors only go to the log, as any script's do.
void CheckScriptSyntax(const poly::PolyBuf& text, const std::wstring& chunk) {
  lua_State* state = luaL_newstate();
  if (state == nullptr) throw common::failure(COMMON_HERE, L"Not enough memory for the script %s") % chunk;
  const std::string name = "@" + common::WideToNarrow(chunk, 65001);
  const int status = luaL_loadbuffer(state, text.Data(), static_cast<std::size_t>(text.Size()), name.c_str());
  std::wstring message;
  if (status != 0) {
    const char* reason = lua_tostring(state, -1);
    // The message may quote the script's bytes, which need not be text.
    message = scripts::WideText(reason != nullptr ? reason : "unknown error");
  }
  lua_close(state);
  if (status != 0) throw common::failure(COMMON_HERE, L"Error with file \"%s\" (%s)") % chunk % message;
}

}  // namespace

void Game::LoadMissionScript() {
  scripts_ = false;
  if (!folder_.GetPointer()) return;
  if (!folder_->IsFile(poly::PolyPath(L"Script.lua"))) {
    // A mission may have no script, but one whose script went missing would play on without a word.
    debug::LogFormat(common::format(L"Mission \"%s\": no script Games/%s/Script.lua, it plays without one") % name_ % name_);
    return;
  }
  const poly::PolyBuf text = folder_.LoadFile(L"Script.lua");
  const std::wstring chunk = L"Games/" + name_ + L"/Script.lua";
  CheckScriptSyntax(text, chunk);
  // The bytes as the file holds them: the script engine compiles any bytes in comments and strings.
  scriptState_.DoString(std::string(text.Data(), static_cast<std::size_t>(text.Size())), L"@" + chunk);
  scripts_ = true;
}

void Game::ApplyNetworkRules() {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const bool networked = network::NetGame::Instance().IsNetworked();
  manager.SetNetworkGame(networked);
  if (!networked) return;
  const objects::PlayerPtr neutral = manager.GetNullPlayer();
  for (const wchar_t* name : {L"Player", L"Enemy"}) {
    const objects::PlayerPtr player = manager.FindPlayerByName(name);
    if (player != neutral) player->IsHumanControlled = true;
  }
}

void Game::ChooseLocalPlayer() {
  ApplyNetworkRules();
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const bool joining = network::NetGame::Instance().IsNetworked() && !NetInterface::Instance().IsHosting();
  // The scripts of every machine read the game as the host's player has it, as the host chooses it.
  const objects::PlayerPtr recorded = manager.GetCurrentPlayer();
  const objects::PlayerPtr hosts = manager.FindPlayerByName(L"Player");
  const objects::PlayerPtr local = manager.FindPlayerByName(joining ? L"Enemy" : L"Player");
  if (hosts != manager.GetNullPlayer()) manager.SetCurrentPlayer(hosts);
  // Without its own player this machine plays the one the mission's record makes current.
  manager.SetLocalPlayer(local != manager.GetNullPlayer() ? local : recorded);
  if (local == manager.GetNullPlayer()) return;
  manager.GetCurrentPlayer()->IsHumanControlled = true;
  if (network::NetGame::Instance().IsNetworked()) {
    debug::LogFormat(common::format(L"Network game: this machine plays \"%s\"") % manager.GetCurrentPlayer()->Name);
  }
}

void Game::UnloadMission() {
  // A tick that waited for the others when its game ended waits no more: no screen after the game
  // says "Waiting..." (the clock's hold goes when the clock stops for the next start).
  waiting_ = false;
  tickDriver_ = std::make_unique<TickDriver>();
  netCommands_.EndMission();
  scripts_ = false;
  mapView_ = false;
  camera_.StopFollow();
  cameraLocked_ = false;
  ReleaseManagers();
  managers::WayPointManager::Instance().Clear();
  // A mission without splines of its own must not run on the lines of the one before.
  map::GameMap::Instance().GetSplines().Clear();
  map::GameMap::Instance().Unload();
}

void Game::Clear() {
  UnloadMission();
  name_.clear();
  mapName_.clear();
  folder_ = poly::PolyContext(boost::intrusive_ptr<poly::PolyContext::Impl>());
}

namespace {

// A game whose result must come out the same elsewhere: on the other machines of a network game, and
// in a recording and its playback (of the orders or of the input).
bool IsSharedGame(const Shell* shell) {
  const network::NetGame& session = network::NetGame::Instance();
  const int state = shell != nullptr ? shell->GetAppState() : Shell::StateNormal;
  return session.IsNetworked() || session.GetMode() != network::NetGame::ModeNone ||
         state == Shell::StatePlayInput || state == Shell::StateCaptureInput;
}

}  // namespace

void Game::ResetForLoad() {
  UnloadMission();
  // A new game: what its scripts may write starts from nothing.
  scripts::ResetGameBudgets();
  // What its scripts read: in a shared game the same on every machine and in every replay.
  scripts::BeginScriptFiles(IsSharedGame(shell_), MachineMounts());
  // A shared game also starts from what a fresh program holds: no script events and the process-wide
  // generator at its first seed. Both outlive the games before, which the other machine, or the
  // playback's program, did not play.
  if (IsSharedGame(shell_)) {
    scripts::EventTable::Instance().ClearAll();
    math::ResetRandom();
  }
  // What the game before set aside for its screen is not this game's.
  scripts::EventTable::Instance().ClearAside();
  // A new script state: nothing of the mission before may answer the hooks, nor restore its camera.
  scriptState_.Create();
  keptCameras_.clear();
  cameraSaves_ = 0;
  RegisterScriptFunctions();
  LoadCommonSettings();
  managers::TimeManager::Instance().Clock().Stop();
  clock_.Stop();
}

void Game::ReleaseManagers() {
  // First: the groups' scripts must not outlive the objects and players they refer to.
  managers::GroupManager::Instance().Clear();
  managers::ObjectManager::Instance().Clear();
  descs::DescCache::Instance().ClearCache();
  models::ModelCache::Instance().Clear();
  managers::LabelRender::Instance().Clear();
  partsys::ParticleSystemPool::Instance().Clear();
  sound::SoundManager::Instance().Clear(false);
  render::Renderer* renderer = render::GetRenderer();
  if (renderer != nullptr && renderer->GetRestoreResourceHandler() == reinstancer_.get()) {
    renderer->SetRestoreResourceHandler(nullptr);
  }
}

void Game::LoadCommonSettings() {
  common::IniFile ini(CommonIniName);
  ini.section = L"Common";
  ini.get(L"XmlFiles", xmlFiles_, true);
  descs::DescCache::Instance().Initialize(xmlFiles_);
  managers::ObjectManager::Instance().RegisterClasses();
  // Made here, before any mission asks it for a system, so that it outlives the objects holding them;
  // each mission starts with its ready buffers.
  partsys::ParticleSystemPool::Instance().Reset();
  if (render::Renderer* renderer = render::GetRenderer()) renderer->SetRestoreResourceHandler(reinstancer_.get());
}
