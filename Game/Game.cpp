/*
 * Drives the session's two clocks and sets up or releases what a mission uses in the process-wide
 * managers. LoadCommonSettings prepares the descriptor cache, the object classes and the
 * renderer's restore handler, and ReleaseManagers empties the managers and takes that handler off
 * again. Reset and Clear both go through ReleaseManagers before they drop the session's own state.
 */
#include "Game/Game.h"

#include "Descs/descs/DescCache.h"
#include "Engine/render/Renderer.h"
#include "Engine/sound/SoundManager.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/managers/TimeManager.h"
#include "Game/LabelRender.h"
#include "GameComponents/GroupManager/GroupManager.h"
#include "GameComponents/Model/ModelCache.h"
#include "GameComponents/ObjectManager/ObjectManager.h"

// Told by the renderer after a lost device was reset.
class Game::Reinstancer : public render::RestoreResourceHandler {
 public:
  void Restore() override {}
};

Game& Game::Instance() { return common::Singleton<Game>::Instance(); }

Game::Game() : reinstancer_(std::make_unique<Reinstancer>()) {}

Game::~Game() {
  // The renderer holds a plain pointer to reinstancer_, so it must be taken back before the member
  // is destroyed. A handler that someone else installed is left in place.
  render::Renderer* renderer = render::GetRenderer();
  if (renderer != nullptr && renderer->GetRestoreResourceHandler() == reinstancer_.get()) {
    renderer->SetRestoreResourceHandler(nullptr);
  }
}

void Game::Reset() {
  ReleaseManagers();
  name_.clear();
  clock_ = common::Timer();
  xmlFiles_ = true;
  waiting_ = false;
  viewCenter_ = math::vec3();
}

void Game::Update() {
  // No mission is ever loaded yet, so no tick is ever due.
}

void Game::UpdateTimers() {
  managers::TimeManager::Instance().Update();
  clock_.Update();
}

void Game::StepTimers(float seconds) {
  managers::TimeManager::Instance().Advance(seconds);
  clock_.Step(seconds);
}

// Both clocks have to change mode together, since StepTimers advances the two by the same amount.
void Game::SetFixedStep(bool fixed) {
  managers::TimeManager::Instance().Clock().SetManualStep(fixed);
  clock_.SetManualStep(fixed);
}

void Game::Clear() {
  ReleaseManagers();
  name_.clear();
}

void Game::ReleaseManagers() {
  // First: the groups' scripts must not outlive the objects and players they refer to.
  managers::GroupManager::Instance().Clear();
  managers::ObjectManager::Instance().Clear();
  descs::DescCache::Instance().ClearCache();
  models::ModelCache::Instance().Clear();
  managers::LabelRender::Instance().Clear();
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
  // The flag must be read first, because the cache is initialized with it.
  descs::DescCache::Instance().Initialize(xmlFiles_);
  managers::ObjectManager::Instance().RegisterClasses();
  if (render::Renderer* renderer = render::GetRenderer()) renderer->SetRestoreResourceHandler(reinstancer_.get());
}
