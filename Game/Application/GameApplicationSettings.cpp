// Start-up configuration: the folders, the log, the profile and every setting of "VRK.ini", in the
// order they are read, with the fixed table of cursors; and the status each step's failure ends the
// program with (ExitStatus.h). The data tree's checks are DataTree.h's and WritableFolders.h's, the
// keys the program reads Game/Base/KnownSettings.h's.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Engine/render/CursorDescFile.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/SystemCursors.h"
#include "Engine/sound/AudioDevice.h"
#include "Engine/sound/SoundManager.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/Localization.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/PathText.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/math/Color.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Game/Application/DataTree.h"
#include "Game/Application/GameApplication.h"
#include "Game/Application/WritableFolders.h"
#include "Game/Base/ErrorMessage.h"
#include "Game/Base/KnownSettings.h"
#include "Game/Hud/SelectionManager.h"
#include "Game/Runs/EnvironmentSwitch.h"
#include "Game/Screens/StartDialog.h"
#include "Game/Session/Game.h"
#include "Game/Session/GameFolders.h"
#include "Game/Session/GameNetHooks.h"
#include "Game/Session/LabelRender.h"
#include "Gui/ResourceManager.h"
#include "Gui/WindowManager.h"
#include "Input/Bindings.h"
#include "Input/UserInput.h"
#include "Network/NetGame.h"
#include "Network/NetInterface.h"
#include "Particles/SkinEffects.h"
#include "Platform/Fiber/Fiber.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Text/QuotedText.h"
#include "Platform/Window/Keyboard.h"
#include "Platform/Window/Window.h"
#include "Scripts/GameServices.h"
#include "Scripts/ScreenOutput.h"

namespace {

struct CursorEntry {
  int id;
  const wchar_t* file;         // the system cursor, in "Media/Cursors/"
  const wchar_t* description;  // the renderer's cursor description
};

// In loading order.
constexpr CursorEntry Cursors[] = {
    {0, L"standart.ani", L"Cursors/standart.cdsc"},
    {1, L"standart_red.ani", L"Cursors/standart_red.cdsc"},
    {6, L"arrow_up.ani", L"Cursors/arrow_up.cdsc"},
    {7, L"arrow_down.ani", L"Cursors/arrow_down.cdsc"},
    {8, L"arrow_left.ani", L"Cursors/arrow_left.cdsc"},
    {9, L"arrow_right.ani", L"Cursors/arrow_right.cdsc"},
    {10, L"arrow_right_up.ani", L"Cursors/arrow_right_up.cdsc"},
    {11, L"arrow_right_down.ani", L"Cursors/arrow_right_down.cdsc"},
    {12, L"arrow_left_up.ani", L"Cursors/arrow_left_up.cdsc"},
    {13, L"arrow_left_down.ani", L"Cursors/arrow_left_down.cdsc"},
    {2, L"move.ani", L"Cursors/move.cdsc"},
    {3, L"aim_active.ani", L"Cursors/aim_active3.cdsc"},
    {4, L"assault.ani", L"Cursors/assault.cdsc"},
    {5, L"ranged_attak.ani", L"Cursors/ranged_attak.cdsc"},
    {14, L"cam_rotate.ani", L"Cursors/cam_rotate.cdsc"},
    {15, L"aim_lock.ani", L"Cursors/aim_lock.cdsc"},
    {16, L"hook.ani", L"Cursors/hook.cdsc"},
    {17, L"load_soldiers.ani", L"Cursors/load_soldiers.cdsc"},
    {18, L"unload_soldiers.ani", L"Cursors/unload_soldiers.cdsc"},
    {19, L"bullets_fuel.ani", L"Cursors/bullets_fuel.cdsc"},
    {20, L"health_repair.ani", L"Cursors/health_repair.cdsc"},
};

// A failure that names the setting: the ini file, its section and key, then what was wrong.
[[noreturn]] void BadSetting(const common::IniFile& ini, const std::wstring& key, const std::wstring& text) {
  throw common::failure(COMMON_HERE, L"%s, section \"%s\", key \"%s\": %s") % platform::QuoteText(ini.file, platform::BoxQuoteLength) %
      ini.section % key % text;
}

// The peer layer's link shim for measuring network games (TACTICS_NET_LINK=DELAY,JITTER,LOSS:
// milliseconds, milliseconds, a share of frames from 0 to 1); none when the variable is unset.
platform::net::LinkConditions LinkConditionsFromEnvironment() {
  platform::net::LinkConditions link;
  const char* value = switches::Value(GameApplication::LinkVariable);
  if (value == nullptr) return link;
  long delay = -1;
  long jitter = -1;
  double loss = -1.0;
  char rest = 0;
  if (std::sscanf(value, "%ld,%ld,%lf%c", &delay, &jitter, &loss, &rest) != 3 || delay < 0 || delay > 10000 || jitter < 0 ||
      jitter > delay || !(loss >= 0.0 && loss <= 0.5)) {
    throw SwitchRefused(COMMON_HERE,
                        L"Environment variable %s: \"%s\" is not DELAY,JITTER,LOSS (milliseconds up to 10000, a jitter up to "
                        L"the delay, a loss from 0 to 0.5)") %
        switches::Shown(GameApplication::LinkVariable) % switches::Shown(value);
  }
  link.delay = std::chrono::milliseconds(delay);
  link.jitter = std::chrono::milliseconds(jitter);
  link.loss = loss;
  link.resend = std::chrono::milliseconds(20);
  return link;
}

// Seconds from 1 to 3600 from a testing variable; 0 when it is unset.
long SecondsFromEnvironment(const char* variable) {
  const char* value = switches::Value(variable);
  if (value == nullptr) return 0;
  long seconds = 0;
  char rest = 0;
  if (std::sscanf(value, "%ld%c", &seconds, &rest) != 1 || seconds < 1 || seconds > 3600) {
    throw SwitchRefused(COMMON_HERE, L"Environment variable %s: \"%s\" is not a number of seconds from 1 to 3600") %
        switches::Shown(variable) % switches::Shown(value);
  }
  return seconds;
}

// The host's seat timeout from TACTICS_NET_SEAT_SECONDS; the session's default when it is unset.
std::chrono::milliseconds SeatTimeoutFromEnvironment() {
  const long seconds = SecondsFromEnvironment(GameApplication::SeatVariable);
  return seconds == 0 ? network::NetGame::DefaultSeatTimeout : std::chrono::seconds(seconds);
}

template <class T>
void ReadArray(const common::IniFile& ini, const std::wstring& key, T* values, int count, const T* defaults) {
  try {
    ini.getarray(key, values, count, defaults);
  } catch (const common::IniFile::getarray_exception& error) {
    BadSetting(ini, key, error.message());
  }
}

std::uint32_t ReadColor(const common::IniFile& ini, const std::wstring& key, const math::color4& fallback) {
  const float defaults[4] = {fallback.r, fallback.g, fallback.b, fallback.a};
  float values[4];
  ReadArray(ini, key, values, 4, defaults);
  return math::color4{values[0], values[1], values[2], values[3]}.ToARGB();
}

}  // namespace

std::wstring GameApplication::GetIniFileName() const { return baseFolder_ + L'/' + IniFileName; }

void GameApplication::InitPaths() {
  // Folder enumeration runs as a coroutine on fibers of its own, switched from this one.
  platform::ConvertThreadToFiber(nullptr);
  baseFolder_ = common::GetCurrentFolder();
  // Before anything is made here: a folder without the data tree gets none of the program's folders.
  CheckDataTree(baseFolder_);
  InitFileSystem(poly::BuiltInMounts(), baseFolder_ + L'/');
  MountFolders(ApplicationFolders(), baseFolder_ + L'/');
  MountIniFolders(baseFolder_, IniFileName);
  try {
    poly::PolyContext().GetSubContext(L"./Players/", true);
    poly::PolyContext().GetSubContext(L"./ScriptData/", true);
  } catch (const common::exception& error) {
    CheckTreeWritable(baseFolder_, error);
    throw;
  }

  common::IniFile ini(GetIniFileName());
  ini.section = L"PlayerProfile";
  ini.get(L"Name", profileName_, std::wstring());
  if (profileName_.empty()) return;
  try {
    profile_.Load(profileName_);
  } catch (const std::exception& error) {
    // The log is not open yet: the line waits for it.
    WriteStartupNote((common::format(L"Profile %s not loaded, the default profile is used: %s") %
                      GameProfile::FilePath(profileName_) % ErrorMessage(error))
                         .str());
    profile_.Reset(std::wstring());
  }
}

void GameApplication::OpenLog() {
  try {
    debug::LogFile::Instance().OpenFromSettings(common::IniFile(GetIniFileName()));
  } catch (const common::exception& error) {
    CheckTreeWritable(baseFolder_, error);
    throw;
  }
  if (!startupNotes_.empty()) {
    debug::LogFile::Instance().Put(startupNotes_.data(), startupNotes_.size());
    startupNotes_.clear();
  }
  // A key spelt wrong would read as its default without a word.
  for (const UnknownSetting& setting : FindUnknownSettings(GetIniFileName())) {
    debug::LogLine(DescribeUnknownSetting(GetIniFileName(), setting));
  }
}

void GameApplication::LoadSettings() {
  common::Localization& strings = common::Localization::Instance();
  strings.SetFile(baseFolder_ + L'/' + common::Localization::FileName);
  strings.language = L"English";

  farewellSeconds_ = static_cast<float>(SecondsFromEnvironment(FarewellVariable));
  InitVideo();
  InitScreenLogs();
  InitNetwork();
  InitInput();
  InitSound();
  CreateMainMenu();
  Game::Instance().LoadCommonSettings();
  managers::LabelRender::Instance().SetLabelMode(26);
  LoadCursors();
}

void GameApplication::InitVideo() {
  ReadClientRect();
  failureStatus_ = ExitStatus::Display;
  renderWindow_ = render::RenderWindow(window_, true);
  renderer_ = render::CreateRenderer(rendererKind_);
  if (renderer_ == nullptr) {
    throw common::failure(COMMON_HERE, L"Unable to create Renderer (kind %d)") % rendererKind_;
  }
  windowedParams_ = render::ViewParams(clientRect_.Width(), clientRect_.Height(), 2, 1, 1, 1, 42, 0);
  renderer_->InitRenderer(renderWindow_, windowedParams_);
  failureStatus_ = ExitStatus::DataOrSettings;
  // Model subsets draw with the skinned-mesh and billboard effects from now on.
  models::InstallSkinEffects();

  common::IniFile ini(GetIniFileName());
  ini.section = L"Video";
  bool fullscreen = false;
  ini.get(L"Fullscreen", fullscreen, false);

  fullScreenParams_ = render::ViewParams(profile_.Resolution.cx, profile_.Resolution.cy, 2, 3, 1, 0, 42, 85);
  renderer_->SetViewParams(fullScreenParams_);
  renderer_->SetRangeHint(10, 50);
  renderer_->SetModeHint(2);
  renderer_->GetSystemCursors().InstanceHandle = nullptr;

  if (release_ || fullscreen) {
    failureStatus_ = ExitStatus::Display;
    ToggleFullscreen();
    failureStatus_ = ExitStatus::DataOrSettings;
  }
  videoReady_ = true;
  managers::SelectionManager::Instance().CreateEffectInstance();
}

void GameApplication::InitScreenLogs() {
  common::IniFile ini(GetIniFileName());
  ini.section = L"ScreenLogs";
  const int defaultPosition[2] = {10, -20};
  int position[2];
  ReadArray(ini, L"Position", position, 2, defaultPosition);
  float timeToLive = 3.0f;
  ini.get(L"TimeToLive", timeToLive, 3.0f);
  renderer_->SetupScreenLog(position[0], position[1], timeToLive);

  const math::color4 white{1.0f, 1.0f, 1.0f, 1.0f};
  renderer_->SetScreenLogColor(0, ReadColor(ini, L"Color", white));
  renderer_->SetScreenLogColor(4, ReadColor(ini, L"WarningColor", {1.0f, 1.0f, 0.0f, 1.0f}));
  renderer_->SetScreenLogColor(5, ReadColor(ini, L"ErrorColor", {1.0f, 0.0f, 0.0f, 1.0f}));
  renderer_->SetScreenLogColor(1, ReadColor(ini, L"UserColor1", white));
  renderer_->SetScreenLogColor(2, ReadColor(ini, L"UserColor2", white));
  renderer_->SetScreenLogColor(3, ReadColor(ini, L"UserColor3", white));
  bool enable = false;
  ini.get(L"Enable", enable, false);
  renderer_->EnableScreenLog(enable);
  // From here on the scripts' screen functions show their lines in these logs.
  scripts::SetScreenOutput(&screenOutput_);
}

void GameApplication::InitNetwork() {
  common::IniFile ini(GetIniFileName());
  ini.section = L"Network";
  std::wstring playerName;
  std::wstring host;
  int net = 0;
  ini.get(L"Name", playerName, L"Default Player");
  ini.get(L"Host", host, L"Default Host");
  ini.get(L"Net", net, 0);

  network::NetGame& session = network::NetGame::Instance();
  session.SetHooks(std::make_unique<GameNetHooks>());
  NetInterface& peer = NetInterface::Instance();
  if (net != 0) {
    // The port, and where a joiner looks for the host.
    int port = NetInterface::DefaultPort;
    std::wstring address;
    ini.get(L"Port", port, NetInterface::DefaultPort);
    ini.get(L"Address", address, std::wstring());
    if (port < 0 || port > 65535 || (net == 1 && port == 0)) BadSetting(ini, L"Port", L"not a port (1 to 65535, or 0 to host on any)");
    peer.Options.link = LinkConditionsFromEnvironment();
    session.SetSeatTimeout(SeatTimeoutFromEnvironment());
    failureStatus_ = ExitStatus::Network;
    session.Start();
    session.SetAcceptConnections(true);
    peer.Port = port;
    peer.HostAddress = platform::WideToUtf8Lossy(address);
    peer.SetPeerInfo(playerName);
    if (net == 1) {
      // The host is looked for from here on; its seat is asked for once the mission is loaded
      // (TakeSeat), so that the seat is never held by a program still loading.
      peer.EnumHosts();
      joinSession_ = host;
      joinWhere_ = (address.empty() ? std::wstring(L"on the local network and this machine") : L"at " + network::NameForLog(address)) + L", port " +
                   std::to_wstring(port);
    } else if (net == 2) {
      peer.SessionName = host;
      // The box says what failed, and for a port another program holds, what to do; the log says on
      // which port.
      try {
        peer.Host(network::NetGame::Players);
      } catch (const common::exception& error) {
        debug::LogFormat(common::format(L"Network: session %s not hosted on port %d (%s)") % network::NameForLog(host) %
                         port % ErrorMessage(error));
        if (dynamic_cast<const NetInterface::PortHeld*>(&error) == nullptr) throw;
        throw ExitError(ExitStatus::Network,
                        error.message() + L": another program holds port " + std::to_wstring(port) +
                            L" on this machine (another copy of the game hosting there, say). End it, or host on "
                            L"another port: the \"Port\" key of the [Network] section of " +
                            platform::QuoteText(ini.file, platform::BoxQuoteLength) +
                            L", the same on both players' machines.");
      }
      debug::LogFormat(common::format(L"Network: session %s hosted on port %d for %d players") % network::NameForLog(host) %
                       peer.Port % network::NetGame::Players);
    }
    failureStatus_ = ExitStatus::DataOrSettings;
  }

  ini.section = L"Replay";
  int type = 0;
  ini.get(L"Type", type, 0);
  // Types 5 and 6 come only from "Capture" below, which also names their folder and frame rate.
  if (type < StateNormal || type > StatePlayInput) BadSetting(ini, L"Type", L"not a replay type (0 to 4)");
  appState_ = net != 0 ? StateNormal : type;

  // The mount does not make its folder: make it below the base folder, where the mount points.
  try {
    poly::PolyContext().GetSubContext(L"./Media/Replays/", true);
  } catch (const common::exception& error) {
    CheckTreeWritable(baseFolder_, error);
    throw;
  }
  replayFolder_ = poly::PolyContext().GetSubContext(L"Replays/", true);
  ini.get(L"Name", commandReplayName_, L"replay.replay");
  if (appState_ == StateRecordInput || appState_ == StatePlayInput) {
    ini.get(L"ActionsName", inputReplayName_, L"actions.replay");
  }

  int capture = 0;
  ini.get(L"Capture", capture, 0);
  if (capture == 1 && (appState_ == StatePlayCommands || appState_ == StatePlayInput)) {
    ini.get(L"CaptureFrom", captureFrom_, -1.0f);
    ini.get(L"CaptureTo", captureTo_, -1.0f);
    float fps = 25.0f;
    ini.get(L"FPS", fps, 25.0f);
    if (!(fps > 0.0f) || !std::isfinite(fps)) BadSetting(ini, L"FPS", L"not a frame rate above 0");
    frameStep_ = 1.0f / fps;
    ini.get(L"Folder", captureFolderName_, L"Capture");
    captureFolder_ = poly::PolyContext().GetSubContext(captureFolderName_, true);
    appState_ = appState_ == StatePlayCommands ? StateCaptureCommands : StateCaptureInput;
  } else if (capture == 2) {
    noRender_ = true;
  }

  if (appState_ == StatePlayInput || appState_ == StateCaptureInput) RegisterReplayCursors();

  // The session records in states 1 and 2 and plays back in 3 and 5.
  int mode = network::NetGame::ModeNone;
  if (type == StateRecordCommands || type == StateRecordInput) mode = network::NetGame::ModeRecord;
  if (type == StatePlayCommands) mode = network::NetGame::ModePlayback;
  session.SetMode(net != 0 ? network::NetGame::ModeNone : mode);

  bool mouse = false;
  ini.get(L"Mouse", mouse, false);
  session.GetHooks().Mouse = mouse;

  if (session.GetMode() == network::NetGame::ModePlayback) session.LoadReplay(commandReplayName_);
}

void GameApplication::InitInput() {
  userInput_ = std::make_unique<input::UserInput>(window_, true);
  userInput_->SetDevice(window_, input::UserInput::DeviceDirectInput, window_);
  userInput_->AddBindings(input::DefaultHotkeys);
}

namespace {

// What mission scripts play goes to the sound manager; a music file that cannot be played is a line
// in the log, never an error inside the script.
class ManagerSoundOutput final : public scripts::SoundOutput {
 public:
  void PlayAt(const math::vec3& position, const std::wstring& name) override {
    sound::SoundManager::Instance().PlayAt(position, name);
  }
  void PlayInterfaceSound(const std::wstring& name) override {
    sound::SoundManager::Instance().PlayInterfaceSound(name);
  }
  void PlayMusic(int slot, const std::wstring& file) override {
    try {
      sound::SoundManager::Instance().PlayMusic(slot, file);
    } catch (const std::exception& error) {
      debug::LogFormat(common::format(L"Music %s not played (%s)") % file % ErrorMessage(error));
    }
  }
};

}  // namespace

void GameApplication::InitSound() {
  common::IniFile ini(GetIniFileName());
  ini.section = L"Game";
  bool noSound = false;
  ini.get(L"NoSound", noSound, false);
  listening_.BeforeSoundStarts();
  if (!noSound && appState_ != StateRecordInput && appState_ != StateCaptureInput) {
    sound::AudioDevice::Instance().Open(window_, 2, 44100, 16);
  }
  sound::Listener::Instance();
  sound::SoundManager& sounds = sound::SoundManager::Instance();
  sounds.Init(baseFolder_ + L"/Media/Sounds/");
  sounds.SetVolume(1, profile_.MusicVolume);
  sounds.SetVolume(0, profile_.SoundVolume);
  static ManagerSoundOutput scriptSounds;
  scripts::SetSoundOutput(&scriptSounds);
}

void GameApplication::CreateMainMenu() {
  const std::wstring folderName = renderer_->GetViewport().Width == 1024 ? L"mainMenu" : L"mainMenu_1280";
  const poly::PolyContext folder = poly::PolyContext().GetSubContext(L"GUI/" + folderName);
  gui::ResourceManager::Instance().Initialize(L"IDmap.xml", folder);

  mainDialog_ = std::make_unique<StartDialog>(*this);
  mainDialog_->Show();
  mainDialog_->FitToClient();

  gui::WindowManager& windows = gui::WindowManager::Instance();
  windows.GetBufferPool().CreateEffects();
  windows.SetFrameUpdate(frameUpdate_.get());
  // The keyboard as the window system knows it, ahead of the key messages a late frame has yet to
  // route; replayed input has its own key-ups, whatever the keyboard does meanwhile.
  windows.SetKeyStateQuery([this](std::uint16_t key) {
    if (missionRunning_ && appState_ >= StatePlayCommands) return true;
    const std::uint8_t virtualKey = key < 256 ? platform::VirtualKeyFromScanCode(static_cast<std::uint8_t>(key)) : 0;
    if (virtualKey == 0) return true;
    std::uint8_t keys[256] = {};
    platform::GetKeyboardState(keys);
    return (keys[virtualKey] & 0x80) != 0;
  });
  userInput_->Reset();
  if (profile_.Name.empty()) mainDialog_->SelectFirstProfile();
}

void GameApplication::LoadCursors() {
  render::SystemCursors& cursors = renderer_->GetSystemCursors();
  for (const CursorEntry& entry : Cursors) {
    cursors.LoadCursor(entry.id, baseFolder_ + L"/Media/Cursors/" + entry.file);
  }
  cursors.SetCursor(0);
}

void GameApplication::RegisterReplayCursors() {
  for (const CursorEntry& entry : Cursors) {
    render::CursorDesc description;
    render::LoadCursorDesc(description, entry.description, poly::PolyContext());
    renderer_->RegisterCursor(entry.id, description);
  }
}

void GameApplication::RemoveCursors() {
  if (renderer_ == nullptr) return;
  render::SystemCursors& cursors = renderer_->GetSystemCursors();
  cursors.SetCursor(-1);
  for (const CursorEntry& entry : Cursors) cursors.RemoveCursor(entry.id);
}
