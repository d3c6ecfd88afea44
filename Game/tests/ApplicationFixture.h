#pragma once
// The application under test: a fresh base folder as the current folder, the scripted window source
// (no display), a manual clock, and a renderer that writes what the application does with it into a
// call log. Every process-wide manager the application touches is put back between tests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Engine/console/ConsoleRenderer.h"
#include "Engine/render/FontManager.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Application/GameApplication.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Debug/Sinks.h"
#include "Platform/Window/Window.h"

namespace app_test {

using CallLog = std::vector<std::wstring>;

// The calls a frame makes, as text: "Clear", "BeginScene", "Text <text> @x,y #color", "Cursor id x,y",
// "EndScene", "Present", "Shot <name>", "Toggle".
class RecordingRenderer : public render::ConsoleRenderer {
 public:
  static CallLog& Log();
  // How many were made and are alive.
  static int& Alive();
  // Called from the destructor: lets a test look at the world as the renderer goes.
  static std::function<void()>& OnDestroy();
  // Called by every Present: lets a test make the device fail as a back end would.
  static std::function<void()>& OnPresent();

  RecordingRenderer();
  ~RecordingRenderer() override;

  void Clear(int flags, const render::ColorValue& color, float depth, int stencil) override;
  void BeginScene() override;
  void EndScene() override;
  void Present() override;
  bool CheckDevice() override { return DeviceOk; }
  void SaveScreenShot(bool useTarget, const std::wstring& fileName, int fileFormat, render::TexturePtr) override;
  void DrawCursor(int id, int x, int y, float time) override;
  void ToggleWindowMode() override;
  bool IsWindowed() const override { return windowedNow_; }

  static bool DeviceOk;

 private:
  class TextRecorder : public render::TextDrawImpl {
   public:
    void DrawText(const std::wstring& text, const math::vec3& position, std::uint32_t color) override;
  };
  TextRecorder textRecorder_;
  bool windowedNow_ = true;
};

class ApplicationTest : public ::testing::Test {
 protected:
  ApplicationTest();
  ~ApplicationTest() override;

  GameApplication& App() { return GameApplication::Instance(); }

  // Writes the ini file of the base folder.
  void WriteIni(const std::string& text) { folder.Write("VRK.ini", text); }
  // Writes the cursor descriptions the replay states read.
  void WriteCursorDescriptions();
  // Writes "Media/Replays/" + name: a command stream of that many empty ticks, or an input replay.
  void WriteCommandReplay(int ticks = 0, const std::wstring& name = L"replay.replay");
  void WriteInputReplay(const GameReplayer& replay, const std::wstring& name = L"actions.replay");
  // Starts the application (window, folders, settings).
  void Init() { App().Init(platform::SW_SHOWNORMAL); }
  // Moves the manual clock on and runs one idle tick.
  void TickAfter(float seconds);
  // Reads the queue of the thread; the message ids, WM_QUIT included.
  std::vector<std::uint32_t> DrainMessages();
  bool QuitPosted();
  // The call log from the given entry on, as one text per frame split at "Present".
  static std::vector<std::wstring> Frames(std::size_t from = 0);

  TempFolder folder;
  platform::ManualClock clock;
  platform::ScriptedEventSource* source = nullptr;
  std::vector<platform::MessageBoxRequest> boxes;
  std::vector<std::wstring> debugLines;

 private:
  std::filesystem::path previousFolder_;
  platform::ClockSource* previousClock_ = nullptr;
};

}  // namespace app_test
