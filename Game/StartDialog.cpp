/*
 * Switches between the menu and a mission, and carries each frame to the running mission.
 * StartGame passes the ini file's name to StartMission, which builds the game window and loads
 * through it, then either falls back to Show or hides the menu, runs the briefing and begins the
 * mission. After that UpdateGame forwards to the window, while TickGame updates the game, then the
 * particles, then the window's groups and selection. A null gameWindow_ means no game screen, so
 * both frame methods test it.
 */
#include "Game/StartDialog.h"

#include <vector>

#include "Foundation/common/Format.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/Log.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContext.h"
#include "Game/ErrorMessage.h"
#include "Game/Game.h"
#include "Game/GameApplication.h"
#include "Game/GameProfile.h"
#include "Game/GameWindow.h"
#include "Engine/sound/SoundManager.h"
#include "Particles/ParticleSystemPool.h"

// Defined here, where GameWindow is a complete type: the unique_ptr cannot destroy one that is
// only forward-declared, as in the header.
StartDialog::StartDialog() = default;
StartDialog::~StartDialog() = default;

void StartDialog::Show() {
  shown_ = true;
  // Menu music is optional data: without the file the menu stays quiet and says so in the log, rather
  // than showing a box every time it appears.
  const wchar_t* const music = L"music/brief01.ogg";
  if (!sound::SoundManager::Instance().IsInitialized()) return;
  // The check needs the Sounds/ prefix, while PlayMusic is given the path without it.
  if (!poly::PolyContext().Confined()->IsFile(poly::PolyPath(std::wstring(L"Sounds/") + music))) {
    debug::LogFormat(common::format(L"Menu music %s not found") % music);
    return;
  }
  try {
    sound::SoundManager::Instance().PlayMusic(0, music);
  } catch (const std::exception& error) {
    debug::LogFormat(common::format(L"Menu music not played (%s)") % ErrorMessage(error));
  }
}

void StartDialog::FitToClient() { placement_ = GameApplication::Instance().GetClientRect(); }

void StartDialog::TickGame() {
  if (managers::TimeManager::Instance().Clock().GetState() == common::Timer::Paused) return;
  if (!Game::Instance().HasName()) return;
  Game::Instance().Update();
  partsys::ParticleSystemPool::Instance().UpdateAll();
  if (gameWindow_) {
    gameWindow_->RefreshGroups();
    gameWindow_->PruneSelection();
  }
}

void StartDialog::SelectFirstProfile() {
  GameApplication& application = GameApplication::Instance();
  // Names are gathered first, so the folder walk is over before a profile is read.
  std::vector<std::wstring> folders;
  for (const auto& entry : poly::PolyContext().GetSubContext(GameProfile::FolderName)) {
    if (entry.isDirectory) folders.push_back(entry.name);
  }
  for (const std::wstring& name : folders) {
    if (!GameProfile::IsValidName(name)) {
      debug::LogFormat(common::format(L"Profile folder skipped, not a profile name: %s") % name);
      continue;
    }
    try {
      application.GetProfile().Load(name);
    } catch (const std::exception& error) {
      debug::LogFormat(common::format(L"Profile skipped: %s (%s)") % GameProfile::FilePath(name) % ErrorMessage(error));
      continue;
    }
    // The first profile that loads ends the search, even one with an empty name, which is not
    // written to the ini file.
    if (!application.GetProfile().Name.empty()) {
      common::IniFile ini(application.GetIniFileName());
      ini.section = L"PlayerProfile";
      ini.set(L"Name", application.GetProfile().Name);
    }
    return;
  }
}

void StartDialog::UpdateGame() {
  if (gameWindow_) gameWindow_->UpdateGame();
}

void StartDialog::StartGame() {
  common::IniFile ini(GameApplication::Instance().GetIniFileName());
  ini.section = L"Game";
  std::wstring name;
  ini.get(L"Name", name, std::wstring());
  StartMission(name);
}

bool StartDialog::StartMission(const std::wstring& name) {
  gameWindow_ = std::make_unique<GameWindow>();
  bool loaded = false;
  try {
    // Failure shows as false or as a common::exception; both leave loaded false and take the same
    // way back to the menu.
    loaded = gameWindow_->Init(name);
  } catch (const common::exception& error) {
    debug::LogLine(ErrorMessage(error));
  }
  if (!loaded) {
    // Nothing to start: back to the main menu.
    gameWindow_.reset();
    Game::Instance().Clear();
    debug::LogLine(L"Game not started");
    Show();
    return false;
  }
  Close();
  // The briefing runs on a held game clock: the mission's time starts when it closes.
  common::Timer& clock = managers::TimeManager::Instance().Clock();
  // While the clock is held TickGame returns at once, so a frame drawn during the briefing runs no
  // tick.
  clock.Pause(true);
  gameWindow_->RunBriefing();
  clock.Pause(false);
  GameApplication::Instance().BeginMission();
  debug::LogLine(L"Game Started");
  return true;
}

void StartDialog::EndGame() { gameWindow_.reset(); }
