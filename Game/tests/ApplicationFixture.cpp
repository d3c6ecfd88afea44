/*
 * Surrounds each test with a disposable application. The constructor fills a temporary folder with
 * the menu screens, cursors and settings file, swaps in the test's clock, renderer maker and
 * sinks, resets the managers and installs a scripted event source; the destructor undoes the
 * swaps. RecordingRenderer appends its calls as text to one static log, which TickAfter makes grow
 * and Frames cuts into frames. The log, the hooks and DeviceOk are shared by all renderers, so
 * they outlive each one and have to be cleared between tests.
 */
#include "ApplicationFixture.h"

#include <sstream>

#include "Descs/descs/DescCache.h"
#include "Engine/render/CursorDescFile.h"
#include "Engine/sound/AudioDevice.h"
#include "Engine/sound/SoundManager.h"
#include "Foundation/common/Localization.h"
#include "Foundation/common/Log.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Game/Session/Game.h"
#include "Game/Session/LabelRender.h"
#include "Game/Hud/SelectionManager.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Gui/ResourceFile.h"
#include "MenuResources.h"
#include "Gui/ResourceManager.h"
#include "Gui/WindowManager.h"
#include "Network/NetGame.h"
#include "Network/NetInterface.h"
#include "Network/NetReplayer.h"
#include "Platform/Crash/CrashHandler.h"
#include "Platform/Window/CursorFile.h"

namespace app_test {

bool RecordingRenderer::DeviceOk = true;

// The log belongs to the class, not to a renderer, so a test can still read it once the renderer
// is destroyed.
CallLog& RecordingRenderer::Log() {
  static CallLog log;
  return log;
}

int& RecordingRenderer::Alive() {
  static int alive = 0;
  return alive;
}

std::function<void()>& RecordingRenderer::OnDestroy() {
  static std::function<void()> callback;
  return callback;
}

std::function<void()>& RecordingRenderer::OnPresent() {
  static std::function<void()> callback;
  return callback;
}

RecordingRenderer::RecordingRenderer() { ++Alive(); }

// The count drops before the hook runs, so a hook that reads Alive() no longer finds this renderer
// in it. An empty hook is skipped, since calling an empty std::function throws.
RecordingRenderer::~RecordingRenderer() {
  --Alive();
  if (OnDestroy()) OnDestroy()();
}

// Tests compare this text exactly: flags 7, colour 0, depth 1 and stencil 0 give "Clear 7 0 1 0".
void RecordingRenderer::Clear(int flags, const render::ColorValue& color, float depth, int stencil) {
  std::wostringstream text;
  text << L"Clear " << flags << L' ' << color.ToARGB() << L' ' << depth << L' ' << stencil;
  Log().push_back(text.str());
  ConsoleRenderer::Clear(flags, color, depth, stencil);
}

void RecordingRenderer::BeginScene() { Log().push_back(L"BeginScene"); }

void RecordingRenderer::EndScene() {
  // Text queued during the frame is drawn here, so its "Text" entries stand before "EndScene" in
  // the log.
  fontManager_->Flush(&textRecorder_);
  Log().push_back(L"EndScene");
  ConsoleRenderer::EndScene();
}

void RecordingRenderer::Present() {
  // Logged before the hook, so the entry is there even when the hook throws to imitate a failing
  // device.
  Log().push_back(L"Present");
  if (OnPresent()) OnPresent()();
}

void RecordingRenderer::SaveScreenShot(bool useTarget, const std::wstring& fileName, int fileFormat,
                                       render::TexturePtr) {
  std::wostringstream text;
  text << L"Shot " << useTarget << L' ' << fileName << L' ' << fileFormat;
  Log().push_back(text.str());
}

void RecordingRenderer::DrawCursor(int id, int x, int y, float) {
  std::wostringstream text;
  text << L"Cursor " << id << L' ' << x << L',' << y;
  Log().push_back(text.str());
}

void RecordingRenderer::ToggleWindowMode() {
  windowedNow_ = !windowedNow_;
  Log().push_back(L"Toggle");
}

void RecordingRenderer::TextRecorder::DrawText(const std::wstring& text, const math::vec3& position,
                                               std::uint32_t color) {
  std::wostringstream line;
  // The colour is hexadecimal without padding: 0xff808080 gives "#ff808080", while 0x00ff0000
  // would give "#ff0000".
  line << L"Text " << text << L" @" << position.x << L',' << position.y << L" #" << std::hex << color;
  Log().push_back(line.str());
}

namespace {

render::Renderer* MakeRecordingRenderer(int) { return new RecordingRenderer(); }

// Runs at both ends of a test, so neither depends on what the one before left behind. The renderer
// is destroyed only after the managers are reset, and the new root context comes last.
void ResetManagers() {
  GameApplication::Instance().Reset();
  platform::ResetWindowSystem();
  Game::Instance().Reset();
  network::NetGame::Instance().Reset();
  NetInterface::Instance().Reset();
  sound::SoundManager::Instance().Reset();
  sound::AudioDevice::Instance().Reset();
  gui::WindowManager::Instance().Reset();
  gui::ResourceManager::Instance().Reset();
  managers::LabelRender::Instance().Reset();
  managers::SelectionManager::Instance().Reset();
  managers::ObjectManager::Instance().Reset();
  managers::TimeManager::Instance().Reset();
  debug::LogFile::Instance().Reset();
  common::Localization::Instance().Reset();
  platform::ResetCrashHandler();
  render::DestroyRenderer();
  poly::CreateRootContext();
}

}  // namespace

// The old folder is read in the initialiser list, before the body changes it; the destructor needs
// the old value.
ApplicationTest::ApplicationTest() : previousFolder_(std::filesystem::current_path()) {
  previousClock_ = platform::SetClock(&clock);
  std::filesystem::current_path(folder.Path());
  // A data tree: the settings file (which tests write as they need) and the media.
  folder.Write("VRK.ini", "");
  // The main menu's GUI folders with the menu's screens.
  for (const char* menu : {"Media/GUI/mainMenu", "Media/GUI/mainMenu_1280"}) {
    folder.MakeFolder(menu);
    const std::string menuFolder(menu);
    menutest::WriteScreens(poly::PolyContext(poly::PolyContext_Impl_CRT::Create(
                               folder.Root() + std::wstring(menuFolder.begin(), menuFolder.end()) + L"/")),
                           menutest::MenuScreens());
  }
  // The system cursors of the cursor table: one frame each.
  platform::CursorImage arrow;
  arrow.width = arrow.height = 4;
  // One opaque white value for each of the 4 x 4 pixels.
  arrow.argb.assign(16, 0xFFFFFFFFu);
  const std::vector<std::uint8_t> cursor = platform::WriteCurFile(arrow);
  for (const char* name : {"standart", "standart_red", "arrow_up", "arrow_down", "arrow_left", "arrow_right",
                           "arrow_right_up", "arrow_right_down", "arrow_left_up", "arrow_left_down", "move",
                           "aim_active", "assault", "ranged_attak", "cam_rotate", "aim_lock", "hook",
                           "load_soldiers", "unload_soldiers", "bullets_fuel", "health_repair"}) {
    // Every name gets the same bytes. The string is built from a range, so zero bytes in the
    // cursor data are kept.
    folder.Write(std::string("Media/Cursors/") + name + ".ani", std::string(cursor.begin(), cursor.end()));
  }
  // The hooks are emptied before ResetManagers, which may destroy a renderer: a hook left by an
  // earlier test could refer to that test's dead locals.
  RecordingRenderer::Log().clear();
  RecordingRenderer::OnDestroy() = nullptr;
  RecordingRenderer::OnPresent() = nullptr;
  RecordingRenderer::DeviceOk = true;
  render::SetRendererMaker(&MakeRecordingRenderer);
  // Boxes are answered with OK at once, so no test waits for a user. Both sinks capture this and
  // must be removed before the fixture dies.
  platform::SetMessageBoxSink([this](const platform::MessageBoxRequest& request) {
    boxes.push_back(request);
    return platform::IDOK;
  });
  platform::SetDebugOutputSink([this](const std::wstring& text) { debugLines.push_back(text); });
  ResetManagers();
  // Installed after ResetManagers, because that resets the window system too. The raw pointer is
  // taken before the move empties the owner, and is good only until the source is replaced.
  auto owned = std::make_unique<platform::ScriptedEventSource>();
  source = owned.get();
  platform::SetEventSource(std::move(owned));
}

ApplicationTest::~ApplicationTest() {
  // The managers go first, while the folder, clock and sinks they may use are still in place. The
  // body also leaves the folder and gives the clock back before those members are destroyed.
  ResetManagers();
  RecordingRenderer::OnDestroy() = nullptr;
  RecordingRenderer::OnPresent() = nullptr;
  render::SetRendererMaker(nullptr);
  platform::SetMessageBoxSink(nullptr);
  platform::SetDebugOutputSink(nullptr);
  std::filesystem::current_path(previousFolder_);
  platform::SetClock(previousClock_);
}

void ApplicationTest::WriteCursorDescriptions() {
  folder.MakeFolder("Media/Cursors");
  const poly::PolyContext cursors(poly::PolyContext_Impl_CRT::Create(folder.Root() + L"Media/Cursors/"));
  render::CursorDesc description;
  description.Size = 32;
  for (const char* name : {"standart", "standart_red", "arrow_up", "arrow_down", "arrow_left", "arrow_right",
                           "arrow_right_up", "arrow_right_down", "arrow_left_up", "arrow_left_down", "move",
                           "aim_active3", "assault", "ranged_attak", "cam_rotate", "aim_lock", "hook",
                           "load_soldiers", "unload_soldiers", "bullets_fuel", "health_repair"}) {
    const std::string file = std::string(name) + ".cdsc";
    render::SaveCursorDesc(description, std::wstring(file.begin(), file.end()), cursors);
  }
}

// The clock moves first, so the tick already sees the new time; 0 seconds runs a tick with no time
// passed.
void ApplicationTest::TickAfter(float seconds) {
  clock.AdvanceSeconds(seconds);
  App().Tick();
}

std::vector<std::uint32_t> ApplicationTest::DrainMessages() {
  std::vector<std::uint32_t> ids;
  platform::Message message;
  while (platform::PeekMessage(message, nullptr, 0, 0, platform::PM_REMOVE)) {
    ids.push_back(message.id);
    // WM_QUIT is reported but not dispatched, and messages behind it stay queued.
    if (message.id == platform::WM_QUIT) break;
    platform::TranslateMessage(message);
    platform::DispatchMessage(message);
  }
  return ids;
}

// Asking consumes the queue: other messages are dispatched on the way, and a second call does not
// see the same quit again.
bool ApplicationTest::QuitPosted() {
  for (std::uint32_t id : DrainMessages()) {
    if (id == platform::WM_QUIT) return true;
  }
  return false;
}

// Entries Clear, Present, Clear give two texts, "Clear | Present" and "Clear": an unfinished frame
// is kept as the last one.
std::vector<std::wstring> ApplicationTest::Frames(std::size_t from) {
  std::vector<std::wstring> frames(1);
  const CallLog& log = RecordingRenderer::Log();
  for (std::size_t i = from; i < log.size(); ++i) {
    if (!frames.back().empty()) frames.back() += L" | ";
    frames.back() += log[i];
    if (log[i] == L"Present") frames.emplace_back();
  }
  // A log that ends in "Present" leaves an empty text open, as does a start at or past the end,
  // which then gives no frames.
  if (frames.back().empty()) frames.pop_back();
  return frames;
}

namespace {

poly::PolyContext ReplayFolderOf(const TempFolder& folder) {
  std::filesystem::create_directories(folder / "Media/Replays");
  return poly::PolyContext(poly::PolyContext_Impl_CRT::Create(folder.Root() + L"Media/Replays/"));
}

}  // namespace

// With 0 ticks the loop records nothing and a replay without ticks is saved.
void ApplicationTest::WriteCommandReplay(int ticks, const std::wstring& name) {
  network::NetReplayer replay;
  for (int tick = 0; tick < ticks; ++tick) replay.RecordTick(tick, 0);
  replay.Save(ReplayFolderOf(folder), name);
}

void ApplicationTest::WriteInputReplay(const GameReplayer& replay, const std::wstring& name) {
  replay.Save(ReplayFolderOf(folder), name);
}

}  // namespace app_test
