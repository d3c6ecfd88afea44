// The idle tick and the frame routines of the application states: clocks, input dispatch, hotkeys,
// drawing, frame capture and the replayed input.
#include <algorithm>

#include "Engine/render/Renderer.h"
#include "Engine/render/Texture.h"
#include "Engine/sound/SoundManager.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/managers/TimeManager.h"
#include "Game/Application/GameApplication.h"
#include "Game/Application/JoinProgress.h"
#include "Game/Screens/StartDialog.h"
#include "Game/Session/Game.h"
#include "Gui/WindowManager.h"
#include "Input/UserInput.h"
#include "Network/NetGame.h"
#include "Network/NetInterface.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Text/QuotedText.h"
#include "Platform/Window/Window.h"

namespace {

constexpr std::uint32_t WhiteText = 0xFFFFFFFF;
constexpr std::uint32_t GreyText = 0xFF808080;
constexpr std::uint32_t YellowText = 0xFFFFFF00;
constexpr std::uint32_t RedText = 0xFFFF3333;
// The input action that carries the mouse position.
constexpr std::int16_t MousePositionAction = 2;
// How often the join's screen is drawn again while it stays the same.
constexpr double JoinFrameSeconds = 0.2;

}  // namespace

void GameApplication::Tick() {
  PaceFrame();
  // The top of the frame: a screen ended since goes here, where no call of its own can be on the stack
  // (not in a modal loop's frame).
  gui::WindowManager::Instance().RunSafePoint();
  if (!running_) {
    // The sign, for whoever watches the log, that the program has come up: its first frame, in the
    // main loop or in the modal loop of a start-up dialog.
    running_ = true;
    debug::LogLine(L"Application running");
  }
  UpdateFocus();
  if (firstPacketDue_) OfferFirstPacket();
  sound::SoundManager::Instance().SetActive(!inactive_);
  if (inactive_ && !network::NetGame::Instance().IsNetworked()) {
    Game::Instance().StopCameraMoving();
    return;
  }
  tickLimit_.BeforeFrame(missionRunning_ && (appState_ == StateCaptureCommands || appState_ == StateCaptureInput));
  orders_.BeforeFrame(GetGameWindow());
  if (!missionRunning_) {
    FrameNormal();
  } else {
    switch (appState_) {
      case StateRecordInput: FrameRecordInput(); break;
      case StatePlayCommands: FramePlayCommands(); break;
      case StatePlayInput: FramePlayInput(); break;
      case StateCaptureCommands: FrameCaptureCommands(); break;
      case StateCaptureInput: FrameCaptureInput(); break;
      default: FrameNormal(); break;
    }
  }
  tickLimit_.AfterFrame();
  if (listening_.IsActive()) {
    // A bounded run's frame is its step of the game clock; otherwise the real time it took.
    const bool capturing = appState_ == StateCaptureCommands || appState_ == StateCaptureInput;
    const float bounded = missionRunning_ && capturing ? frameStep_ : TickLimit::TickSeconds;
    listening_.AfterFrame(tickLimit_.IsStepped() ? bounded : clock_.DeltaSeconds(), GetGameWindow());
  }
  if (tickLimit_.IsReached() && !runReported_) {
    runReported_ = true;
    orders_.Report();
    network::NetGame::Instance().LogFigures();
  }
  // A game waiting for another player's packet sleeps until something arrives instead of spinning
  // through frames; one that arrives wakes it at once.
  network::NetGame& session = network::NetGame::Instance();
  if (Game::Instance().IsWaiting() && session.IsNetworked()) session.WaitForData(NetworkWait);
}

// A frame on real time comes at most MaxFramesPerSecond times a second of the program's clock, as the
// display's retrace paced presenting where the game first ran: more frames than the screen shows take
// a core from whatever else runs (the other player's program of a network game on the same machine,
// the tests beside it), and the menus would spin through hundreds a second. The runs that step the
// clocks a frame at a time and the capture states do not wait on real time: they go as fast as the
// machine can. The wait is the process clock's (a clock that moves only when told, a test's, waits
// for nothing).
void GameApplication::PaceFrame() {
  platform::ClockSource& clock = platform::CurrentClock();
  const bool capturing = appState_ == StateCaptureCommands || appState_ == StateCaptureInput;
  if (lastFrameCounter_ >= 0 && !tickLimit_.IsStepped() && !capturing) {
    const std::int64_t due = lastFrameCounter_ + clock.Frequency() / MaxFramesPerSecond;
    const std::int64_t now = clock.Counter();
    if (now < due) clock.Wait(due - now);
  }
  lastFrameCounter_ = clock.Counter();
}

void GameApplication::UpdateFocus() {
  const bool minimised = platform::IsIconic(window_);
  const bool foreground = platform::GetActiveWindow() == window_ && window_ != nullptr;
  if (inactive_) {
    if (minimised || !foreground) return;
    SetInactive(false);
    if (userInput_) userInput_->Reset();
  } else if (minimised || !foreground) {
    SetInactive(true);
  }
}

void GameApplication::OfferFirstPacket() {
  Game& game = Game::Instance();
  firstPacketDue_ = game.HasName() && game.GetEpoch() < 0;
  if (!firstPacketDue_) return;
  // Only the same mission over the same data joins: what this machine plays is known to the session
  // before its seat is asked for or its first packet goes out.
  network::NetGame& session = network::NetGame::Instance();
  if (session.IsNetworked()) session.SetMission(network::MissionId{game.GetName(), game.GetDataDigest()});
  // A joiner's loaded mission shows itself at once in the seat it takes now.
  if (!joinSession_.empty() && !TakeSeat()) {
    firstPacketDue_ = false;
    return;
  }
  session.OfferFirstPacket();
}

bool GameApplication::TakeSeat() {
  NetInterface& peer = NetInterface::Instance();
  JoinProgress progress(joinSession_, joinWhere_);
  const platform::ClockSource& clock = platform::CurrentClock();
  const auto seconds = [&clock] { return static_cast<double>(clock.Counter()) / static_cast<double>(clock.Frequency()); };
  double drawn = -1.0;
  std::wstring leaving;
  bool pumping = false;
  bool joined = false;
  try {
    joined = peer.Join(joinSession_, [&](const NetInterface::JoinStatus& status) {
      pumping = true;
      leaving = TakeJoinMessages();
      if (!leaving.empty()) {
        pumping = false;
        return false;
      }
      const double now = seconds();
      const std::wstring line = progress.LogLine(status, now);
      if (!line.empty()) debug::LogLine(line);
      // A few frames a second, and one at once when the join moves on: the screen is never black, and
      // drawing costs the machine little.
      if (!line.empty() || now - drawn >= JoinFrameSeconds) {
        drawn = now;
        DrawJoinScreen(progress.ScreenLines());
      }
      pumping = false;
      return true;
    });
  } catch (const NetInterface::OtherMission& refusal) {
    // What the player can do about it: the two machines play together only the same mission over the
    // same data.
    throw ExitError(ExitStatus::JoinRefused,
                    refusal.message() + L". To play together, start both programs with the same mission (the \"Name\" "
                                        L"key of the [Game] section of " +
                        platform::QuoteText(GetIniFileName(), platform::BoxQuoteLength) +
                        L"), each in a copy of the same data tree.");
  } catch (...) {
    // The join waits out everything that waiting may mend: what ends it is a refusal for good (a host
    // of another protocol version, or of another mission), and the program ends saying so. What this
    // program's own frames threw meanwhile is theirs.
    if (!pumping) failureStatus_ = ExitStatus::JoinRefused;
    throw;
  }
  // What was typed meanwhile was for the join, not for the game.
  if (userInput_) userInput_->Reset();
  if (!joined) {
    debug::LogFormat(common::format(L"Network: the join of session %s ends: the player left (%s), and the program ends") %
                     network::NameForLog(joinSession_) % leaving);
    return false;
  }
  debug::LogFormat(common::format(L"Network: joined session %s, a game of %d players") % network::NameForLog(joinSession_) %
                   peer.GetSessionPlayers());
  joinSession_.clear();
  return true;
}

std::wstring GameApplication::TakeJoinMessages() {
  platform::Message message;
  while (platform::PeekMessage(message, nullptr, 0, 0, platform::PM_REMOVE)) {
    if (message.id == platform::WM_QUIT) {
      // Left on the queue for the loops this one runs inside, which end on it too.
      platform::PostQuitMessage(static_cast<int>(message.wParam));
      return closeRequested_ ? L"the window was closed" : L"the program was asked to quit";
    }
    if (message.id == platform::WM_KEYDOWN) {
      std::uint8_t keys[256] = {};
      platform::GetKeyboardState(keys);
      const bool control = (keys[platform::VK_CONTROL] & 0x80) != 0;
      const wchar_t* key = nullptr;
      if (message.wParam == platform::VK_ESCAPE) key = L"Escape";
      if (control && message.wParam == 'C') key = L"Ctrl+C";
      if (control && message.wParam == 'Q') key = L"Ctrl+Q";
      if (key != nullptr) {
        platform::PostQuitMessage(0);
        return key;
      }
    }
    platform::TranslateMessage(message);
    platform::DispatchMessage(message);
  }
  return std::wstring();
}

void GameApplication::DrawJoinScreen(const std::vector<std::wstring>& lines) {
  if (renderer_ == nullptr || !renderer_->CheckDevice()) return;
  renderer_->Clear(render::Renderer::ClearColor | render::Renderer::ClearDepth | render::Renderer::ClearStencil,
                   render::ColorValue{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
  renderer_->BeginScene();
  const render::Viewport viewport = renderer_->GetViewport();
  int y = viewport.Height / 2 - 40;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int width = 0;
    int height = 0;
    renderer_->GetTextExtent(lines[i], width, height);
    renderer_->DrawText(lines[i], (viewport.Width - width) / 2, y, i == 1 ? WhiteText : GreyText);
    y += std::max(height, 12) + 10;
  }
  renderer_->DrawText(buildLabel_, 5, 3, GreyText);
  renderer_->EndScene();
  renderer_->Present();
}

void GameApplication::SetInactive(bool inactive) {
  if (inactive_ == inactive) return;
  inactive_ = inactive;
  // A network game goes on in a window that is not in front: the others' lockstep waits for this
  // machine's packets, which only its frames send.
  const bool networked = network::NetGame::Instance().IsNetworked();
  debug::LogLine(inactive ? (networked ? L"Window inactive: the network game goes on" : L"Window inactive: the game holds")
                          : L"Window active");
  const bool hold = inactive && !networked;
  if (hold == inactiveHold_) return;
  inactiveHold_ = hold;
  PauseGameClock(hold);
}

// ---- the parts every routine is made of

void GameApplication::FireGuiTimers() { gui::WindowManager::Instance().GetTimers().Fire(); }

void GameApplication::UpdateClocks() {
  clock_.Update();
  Game::Instance().UpdateTimers();
}

void GameApplication::FixedGameStep() {
  Game& game = Game::Instance();
  game.SetFixedStep(true);
  game.StepTimers(frameStep_);
}

void GameApplication::TakeLiveInput(bool record) {
  if (userInput_) userInput_->TakeActions(takenActions_);
  if (!hasLastDispatch_ || frameTime_ < lastDispatch_) {
    // The first frame, or the clock began again (a mission started): time the dispatches from here.
    hasLastDispatch_ = true;
    lastDispatch_ = frameTime_;
  }
  const float elapsed = frameTime_ - lastDispatch_;
  if (elapsed > DispatchInterval) {
    DispatchActions(elapsed, record);
    lastDispatch_ = frameTime_;
  }
}

void GameApplication::DiscardLiveInput() {
  if (userInput_) userInput_->Reset();
}

void GameApplication::DispatchActions(float elapsed, bool record) {
  if (record) {
    for (const input::GameAction& action : takenActions_) replayer_.RecordAction(frameTime_, action, elapsed);
  }
  gui::WindowManager::Instance().ProcessInput(takenActions_);
  // A hotkey may post messages or toggle state, never touch the list.
  input::GameActions remaining;
  remaining.swap(takenActions_);
  for (const input::GameAction& action : remaining) OnAction(action.ID);
}

void GameApplication::PlayReplayedInput(bool moveCursor) {
  input::GameAction action;
  float elapsed = 0.0f;
  while (replayer_.NextDueAction(frameTime_, action, elapsed)) {
    if (action.ID == MousePositionAction) {
      replayMouseX_ = action.MPosX;
      replayMouseY_ = action.MPosY;
    }
    takenActions_.push_back(action);
    DispatchActions(elapsed, false);
  }
  if (moveCursor && replayMouseX_ >= 0) SetCursorPosition(replayMouseX_, replayMouseY_);
  math::vec3 lookAt;
  if (renderer_ != nullptr && replayer_.InterpolateCamera(renderer_->GetCamera(), lookAt, frameTime_)) {
    Game::Instance().SetViewCenter(lookAt);
  }
}

void GameApplication::QueueReplayTime() {
  // Nothing draws a frame that is not rendered, so nothing is queued for it either.
  if (noRender_ || renderer_ == nullptr) return;
  renderer_->DrawText((common::format(L"Time = %0.2f") % frameTime_).str(), 10, 50, WhiteText);
}

void GameApplication::QuitAtEndOfReplay(bool endBefore) {
  if (!endBefore && replayer_.IsEnd()) platform::PostQuitMessage(0);
}

void GameApplication::UpdateGame() {
  if (mainDialog_) mainDialog_->UpdateGame();
}

void GameApplication::TickGame() {
  if (mainDialog_) mainDialog_->TickGame();
}

void GameApplication::Present() {
  if (renderer_ != nullptr) renderer_->Present();
}

void GameApplication::OnAction(int id) {
  switch (id) {
    case HotkeyQuit:
      platform::PostQuitMessage(0);
      break;
    case HotkeyToggleFullscreen:
      if (!release_) ToggleFullscreen();
      break;
    case HotkeyStatistics:
      statistics_ = !statistics_;
      break;
    case HotkeyScreenLog:
      if (renderer_ != nullptr) renderer_->ToggleScreenLog();
      break;
    case HotkeyBufferStatistics:
      gui::WindowManager::Instance().ToggleBufferStatistics();
      break;
    default:
      break;
  }
}

void GameApplication::Render(std::uint32_t labelColor, bool drawReplayCursor) {
  if (renderer_ == nullptr || !renderer_->CheckDevice()) return;
  renderer_->Clear(render::Renderer::ClearColor | render::Renderer::ClearDepth | render::Renderer::ClearStencil,
                   Game::Instance().GetClearColor(), 1.0f, 0);
  renderer_->BeginScene();
  if (statistics_) DrawStats();
  // Not only with the statistics: whoever plays must see why the game stands still.
  if (Game::Instance().IsWaiting()) renderer_->DrawTextDepth(L"Waiting...", 5, 30, 0.0f, RedText);
  renderer_->DrawText(buildLabel_, 5, 3, labelColor);
  gui::WindowManager::Instance().Render();
  if (drawReplayCursor && replayMouseX_ >= 0) renderer_->DrawCursorAt(replayMouseX_, replayMouseY_, frameTime_);
  renderer_->EndScene();
}

void GameApplication::DrawStats() {
  renderer_->DrawText(
      (common::format(L"FPS:%0.02f   Epoch=%i") % framesPerSecond_ % managers::TimeManager::Instance().GetTick()).str(),
      5, 18, YellowText);
}

void GameApplication::CountFrame() {
  if (!hasFrameReference_) {
    hasFrameReference_ = true;
    frameReference_ = frameTime_;
    countedFrames_ = 0;
  }
  const float elapsed = frameTime_ - frameReference_;
  if (elapsed > 1.0f) {
    framesPerSecond_ = static_cast<float>(countedFrames_) / elapsed;
    frameReference_ = frameTime_;
    countedFrames_ = 1;
  } else if (frameTime_ < frameReference_) {
    frameReference_ = frameTime_;
  } else {
    ++countedFrames_;
  }
}

void GameApplication::CaptureFrame() {
  if (captureFrom_ >= 0.0f && frameTime_ < captureFrom_) return;
  if (captureTo_ >= 0.0f && frameTime_ > captureTo_) return;
  const std::wstring name = (common::format(L"%d.%s") % captureCounter_ % captureExtension_).str();
  // The renderer saves through the file system: the name is given below the capture folder's path.
  renderer_->SaveScreenShot(false, captureFolderName_ + L'/' + name, captureFormat_, render::TexturePtr());
  ++captureCounter_;
}

// ---- the routines, one per application state

void GameApplication::FrameNormal() {
  FireGuiTimers();
  UpdateClocks();
  frameTime_ = clock_.RealSeconds();
  CountFrame();
  TakeLiveInput(false);
  UpdateGame();
  Render(GreyText, false);
  Present();
  TickGame();
}

void GameApplication::FrameRecordInput() {
  FireGuiTimers();
  UpdateClocks();
  frameTime_ = clock_.GameSeconds();
  CountFrame();
  TakeLiveInput(true);
  UpdateGame();
  if (renderer_ != nullptr) {
    replayer_.RecordCameraKey(renderer_->GetCamera(), Game::Instance().GetViewCenter(), frameTime_);
  }
  Render(GreyText, false);
  Present();
  TickGame();
}

void GameApplication::FramePlayCommands() {
  FireGuiTimers();
  UpdateClocks();
  frameTime_ = clock_.RealSeconds();
  CountFrame();
  DiscardLiveInput();
  UpdateGame();
  QueueReplayTime();
  if (!noRender_) Render(GreyText, false);
  Present();
  TickGame();
}

void GameApplication::FramePlayInput() {
  const bool endBefore = replayer_.IsEnd();
  FireGuiTimers();
  UpdateClocks();
  frameTime_ = clock_.GameSeconds();
  CountFrame();
  DiscardLiveInput();
  PlayReplayedInput(true);
  UpdateGame();
  QueueReplayTime();
  if (!noRender_) Render(GreyText, false);
  Present();
  TickGame();
  QuitAtEndOfReplay(endBefore);
}

void GameApplication::FrameCaptureCommands() {
  FireGuiTimers();
  clock_.Update();
  FixedGameStep();
  frameTime_ = clock_.RealSeconds();
  CountFrame();
  DiscardLiveInput();
  UpdateGame();
  Render(GreyText, false);
  CaptureFrame();
  Present();
  TickGame();
}

void GameApplication::FrameCaptureInput() {
  const bool endBefore = replayer_.IsEnd();
  gui::WindowTimers& timers = gui::WindowManager::Instance().GetTimers();
  timers.GetClock().SetManualStep(true);
  timers.Update(frameStep_);
  clock_.SetManualStep(true);
  clock_.Step(frameStep_);
  FixedGameStep();
  frameTime_ = clock_.GameSeconds();
  CountFrame();
  DiscardLiveInput();
  PlayReplayedInput(false);
  UpdateGame();
  Render(YellowText, true);
  CaptureFrame();
  Present();
  TickGame();
  QuitAtEndOfReplay(endBefore);
}
