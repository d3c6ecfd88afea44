#include "Game/Session/GameNetHooks.h"

#include <cstring>

#include "Foundation/common/Fnv1a.h"
#include "Foundation/common/Log.h"
#include "Game/Base/Shell.h"
#include "Game/Session/Game.h"
#include "Game/Session/LocalOrders.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/ObjectSet.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Gui/Dialog.h"
#include "Gui/Message.h"
#include "Gui/WindowManager.h"

void GameNetHooks::ExecuteCommand(const NetCommand& command) {
  Game& game = Game::Instance();
  game.GetNetCommandExecutor().Execute(command, game.GetEpoch() + 1);
}

namespace {

// Over 32-bit words: the summary is read word by word, never as bytes.
class WordHash {
 public:
  void Put(std::uint32_t word) { hash_.PutWord(word); }
  void Put(std::int32_t word) { Put(static_cast<std::uint32_t>(word)); }
  void Put(float number) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    Put(bits);
  }
  std::uint64_t Value() const { return hash_.Value(); }

 private:
  common::Fnv1a hash_;
};

}  // namespace

std::uint64_t GameNetHooks::StateDigest() {
  // No mission, no state: the menu's packets carry the draw alone.
  if (!Game::Instance().HasName()) return 0;
  const managers::ObjectManager& manager = managers::ObjectManager::Instance();
  WordHash hash;
  hash.Put(manager.GetObjectIds());
  hash.Put(manager.GetPlayerIds());
  // What this costs is fetching the objects from memory, so the map's list is not walked object by
  // object every tick: a copy of a kind's objects stands while the kind's revision does (an object
  // joining or leaving changes it), and from the copy every object's parts are asked for ahead.
  const map::ObjectSet& set = map::GameMap::Instance().GetObjects();
  if (&set != set_) {
    set_ = &set;
    kinds_.assign(map::ObjectSet::KindCount, KindCopy());
  }
  for (int kind = 0; kind < map::ObjectSet::KindCount; ++kind) {
    KindCopy& copy = kinds_[static_cast<std::size_t>(kind)];
    if (copy.revision == set.KindRevision(kind)) continue;
    copy.revision = set.KindRevision(kind);
    copy.objects.clear();
    for (auto it = set.KindBegin(kind); it != set.KindBegin(kind + 1); ++it) copy.objects.push_back(it->get());
  }
  constexpr std::size_t ahead = 8;
  for (const KindCopy& copy : kinds_) {
    const std::vector<objects::GameObject*>& objects = copy.objects;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (i + ahead < objects.size()) {
        objects::GameObject* next = objects[i + ahead];
        __builtin_prefetch(next);
        __builtin_prefetch(&next->GetRandomGenerator());
        __builtin_prefetch(&next->DefaultCommands);
      }
      objects::GameObject& object = *objects[i];
      hash.Put(object.GetId());
      hash.Put(object.GetOwnerId());
      // The main thread writes the state: it reads it without the object's lock.
      const math::vec3 at = object.CurrentState().Matrix.GetTranslation();
      hash.Put(at.x);
      hash.Put(at.y);
      hash.Put(at.z);
      hash.Put(object.GetHealth());
      hash.Put(object.GetFuel());
      hash.Put(object.GetAmmo());
      const math::RandomGenerator& random = object.GetRandomGenerator();
      hash.Put(random.GetSeed());
      hash.Put(random.GetCalls());
      for (const objects::CommandList* list : {&object.DefaultCommands, &object.MoveCommands, &object.AttackCommands, &object.StateCommands}) {
        hash.Put(static_cast<std::uint32_t>(list->size()));
      }
    }
  }
  return hash.Value();
}

std::uint64_t GameNetHooks::ScriptDigest() { return Game::Instance().HasName() ? Game::ScriptsDigest() : 0; }

std::uint64_t GameNetHooks::ScriptValuesDigest() { return Game::Instance().ScriptValuesDigest(); }

network::NetReplayer::CameraRecord GameNetHooks::GetCamera() {
  map::CameraPosition position;
  Game::Instance().GetCamera().GetCameraPos(position);
  return {position.Eye.x, position.Eye.y, position.Eye.z, position.Dir.x, position.Dir.y,
          position.Dir.z, position.Up.x,  position.Up.y,  position.Up.z};
}

void GameNetHooks::SetCamera(const network::NetReplayer::CameraRecord& camera) {
  Game& game = Game::Instance();
  if (game.GetEpoch() < FirstCorrectedEpoch) return;
  map::MapCamera& current = game.GetCamera();
  const math::vec3 eye(camera[0], camera[1], camera[2]);
  if ((eye - current.eye).Length() <= CameraDrift) return;
  current.JumpTo(eye, math::vec3(camera[3], camera[4], camera[5]), math::vec3(camera[6], camera[7], camera[8]));
}

namespace {

// The front top-level window ends: a dialog with OK, any other window (the game screen) on the
// command 1001 with its own control id.
void EndFrontWindow() {
  const std::vector<gui::Window*>& windows = gui::WindowManager::Instance().GetTopLevel();
  if (windows.empty()) return;
  gui::Window* top = windows.front();
  if (auto* dialog = dynamic_cast<gui::Dialog*>(top)) {
    dialog->OnOK();
    return;
  }
  gui::Message message;
  message.id = gui::MsgCommand;
  message.code = EndReplayCommand;
  message.controlId = top->GetControlId();
  top->SendMessage(message);
}

// The game ends through the application, whose menu ends its screen (the session's step runs inside
// the game's tick); without a menu's game the front window ends.
void EndGame(const std::wstring& why) {
  Shell* shell = Game::Instance().GetShell();
  if (shell != nullptr && shell->EndGame(why)) return;
  EndFrontWindow();
}

}  // namespace

void GameNetHooks::EndReplay() {
  debug::LogLine(L"Replay ended");
  EndGame(std::wstring());
}

void GameNetHooks::EndSession() {
  debug::LogLine(L"Network game ended: this machine is no longer in the session");
  EndGame(network::NetGame::Instance().HasBegun() ? SessionLostText : SessionLostBeforeBeginText);
}
