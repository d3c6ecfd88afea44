#include "Game/Runs/TickLimit.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/managers/TimeManager.h"
#include "Game/Runs/EnvironmentSwitch.h"
#include "Game/Session/Game.h"
#include "Game/Session/NetCommandExecutor.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommand.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/ObjectManager/WorldStateCheck.h"
#include "Platform/Window/Window.h"
#include "Scripts/LuaState.h"

namespace {

constexpr long MaxTicks = 10000000;

}  // namespace

void TickLimit::ReadEnvironment() {
  *this = TickLimit();
  const int ticks = switches::Count(Variable, MaxTicks, L"ticks");
  if (ticks == 0) return;
  framesPerTick_ = std::max(switches::Count(FramesVariable, MaxFramesPerTick, L"frames"), 1);
  ticksPerFrame_ = std::max(switches::Count(TicksPerFrameVariable, MaxTicksPerFrame, L"ticks"), 1);
  if (framesPerTick_ > 1 && ticksPerFrame_ > 1) {
    throw SwitchRefused(COMMON_HERE, L"Environment variables %s and %s: a tick takes several frames or a frame runs "
                                     L"several ticks, not both") %
        switches::Shown(FramesVariable) % switches::Shown(TicksPerFrameVariable);
  }
  const char* select = switches::Value(SelectVariable);
  if (select != nullptr) {
    const std::string text(select);
    const std::size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0) {
      throw SwitchRefused(COMMON_HERE, L"Environment variable %s: \"%s\" is not NAME@TICK") % switches::Shown(SelectVariable) %
          switches::Shown(select);
    }
    // The name is an object's, which is text: a value that is not is refused as a whole.
    const std::wstring whole = switches::Text(SelectVariable, select);
    selectTick_ = switches::ParseCount(SelectVariable, text.c_str() + at + 1, MaxTicks, L"ticks");
    selectName_ = whole.substr(0, whole.rfind(L'@'));
  }
  const char* realTime = switches::Value(RealTimeVariable);
  if (realTime != nullptr) {
    if (std::string(realTime) != "1") {
      throw SwitchRefused(COMMON_HERE, L"Environment variable %s: \"%s\" is not 1") % switches::Shown(RealTimeVariable) %
          switches::Shown(realTime);
    }
    realTime_ = true;
  }
  limit_ = ticks;
  // A line a tick, written out at once: whoever watches the file sees how far the run came.
  if (std::FILE* file = switches::OpenWritten(CheckLogVariable, "we")) {
    std::setvbuf(file, nullptr, _IOLBF, BUFSIZ);
    checkLog_.reset(file, CloseFile());
  }
  if (std::FILE* file = switches::OpenWritten(WorkLogVariable, "we")) {
    std::setvbuf(file, nullptr, _IOLBF, BUFSIZ);
    workLog_.reset(file, CloseFile());
    const NetCommandExecutor::Work work = Game::Instance().GetNetCommandExecutor().GetWork();
    workRun_ = work.run;
    workRefused_ = work.refused;
    workCalls_ = work.scriptCalls;
    workWalked_ = objects::CommandList::GetWalkCount();
    workValuesRead_ = scripts::LuaState::ValuesDigestReads();
  }
}

void TickLimit::BeforeFrame(bool routineStepsClocks) {
  // A frame that begins inside another (a screen's loop run after the outer frame's ticks, as the
  // mission's result is) ends the outer frame's count, and the outer frame's last tick has its check
  // logged now, before the inner frame runs the next: its ticks are the outer frame's, not the inner
  // one's. (At the top of any other frame the last tick's check was logged already.)
  CloseFrameTicks();
  Game& game = Game::Instance();
  if (game.HasName()) LogCheck(game.GetEpoch());
  if (!IsStepped() || reached_ || !game.HasName() || routineStepsClocks) return;
  game.SetFixedStep(true);
  // Tick 0 is due at the mission's start: the first frame runs it without a step, each later one the
  // next tick. A tick that waits for another player is asked for again without a step.
  if (game.GetEpoch() < 0 || game.IsWaiting()) return;
  // A frame inside another (the loop of a screen run from the game screen's update, before the frame's
  // ticks) may come before the outer frame ran the tick its step made due: the clocks wait for that
  // tick, so that every tick still runs in a frame of its own and has its check logged.
  if (managers::TimeManager::Instance().GetTick() > game.GetEpoch()) return;
  // The last frame of a tick steps what is left of it, so the clock stays on whole ticks.
  if (++frame_ < framesPerTick_) {
    game.StepTimers(TickSeconds / static_cast<float>(framesPerTick_));
    return;
  }
  game.StepTimers(TickSeconds - (TickSeconds / static_cast<float>(framesPerTick_)) * static_cast<float>(framesPerTick_ - 1));
  frame_ = 0;
  // More ticks a frame: each stepped as one, so the clock stays on whole ticks; the frame runs them all.
  for (int tick = 1; tick < ticksPerFrame_; ++tick) game.StepTimers(TickSeconds);
}

void TickLimit::AfterTick(int tick) {
  ++ticksInFrame_;
  if (LogsEveryTick()) LogCheck(tick);
}

void TickLimit::CloseFrameTicks() {
  mostTicksInFrame_ = std::max(mostTicksInFrame_, ticksInFrame_);
  ticksInFrame_ = 0;
}

void TickLimit::LogFrames() {
  if (framesLogged_) return;
  framesLogged_ = true;
  debug::LogFormat(common::format(L"Bounded run: %d ticks in %d frames, at most %d in one frame") % ticksRun_ % frames_ %
                   mostTicksInFrame_);
}

void TickLimit::AfterFrame() {
  Game& game = Game::Instance();
  if (!IsActive() || reached_ || ended_) return;
  if (!game.HasName()) {
    // The mission ran and is over before the bound (its replay ended, its screen closed): nothing
    // will start another, so the run ends here, and says how far it came.
    if (missionSeen_) {
      ended_ = true;
      LogFrames();
      platform::PostQuitMessage(0);
    }
    return;
  }
  missionSeen_ = true;
  ++frames_;
  CloseFrameTicks();
  ticksRun_ = game.GetEpoch() + 1;
  LogCheck(game.GetEpoch());
  SelectWhenDue(ticksRun_);
  if (ticksRun_ >= 1 && !cameraLogged_) {
    cameraLogged_ = true;
    LogCamera(L"first tick");
  }
  if (ticksRun_ < limit_) return;
  LogCamera(L"end");
  check_ = MissionCheck();
  checkLog_.reset();
  workLog_.reset();
  reached_ = true;
  LogFrames();
  platform::PostQuitMessage(0);
}

std::uint64_t TickLimit::MissionCheck() {
  objects::StateWriter out;
  objects::WriteWorldStateCheck(out);
  for (const std::uint64_t scripts : {Game::ScriptsDigest(), Game::Instance().ScriptValuesDigest()}) {
    out.Put(static_cast<std::uint32_t>(scripts));
    out.Put(static_cast<std::uint32_t>(scripts >> 32));
  }
  return out.Digest();
}

void TickLimit::SelectWhenDue(int ticksRun) {
  if (selectTick_ < 0 || ticksRun < selectTick_) return;
  selectTick_ = -1;
  map::GameMap& map = map::GameMap::Instance();
  const objects::GameObjectPtr object = map.GetObjectByName(selectName_);
  if (object->GetId() != 0) map.SelectSingle(object);
}

void TickLimit::LogCamera(const wchar_t* when) {
  const map::MapCamera& camera = Game::Instance().GetCamera();
  debug::LogFormat(common::format(L"Camera at the %s: at %.3f %.3f %.3f, looking along %.3f %.3f %.3f") % when % camera.eye.x %
                   camera.eye.y % camera.eye.z % camera.dir.x % camera.dir.y % camera.dir.z);
}

void TickLimit::LogCheck(int tick) {
  if ((!checkLog_ && !workLog_) || tick < 0 || tick == loggedTick_) return;
  loggedTick_ = tick;
  if (checkLog_) std::fprintf(checkLog_.get(), "%d %016llx\n", tick, static_cast<unsigned long long>(MissionCheck()));
  if (workLog_) LogWork(tick);
}

void TickLimit::LogWork(int tick) {
  const NetCommandExecutor::Work work = Game::Instance().GetNetCommandExecutor().GetWork();
  const std::uint64_t walked = objects::CommandList::GetWalkCount();
  const std::uint64_t valuesRead = scripts::LuaState::ValuesDigestReads();
  std::fprintf(workLog_.get(), "%d %llu %llu %llu %llu %llu\n", tick, static_cast<unsigned long long>(work.run - workRun_),
               static_cast<unsigned long long>(work.refused - workRefused_), static_cast<unsigned long long>(work.scriptCalls - workCalls_),
               static_cast<unsigned long long>(walked - workWalked_), static_cast<unsigned long long>(valuesRead - workValuesRead_));
  workRun_ = work.run;
  workRefused_ = work.refused;
  workCalls_ = work.scriptCalls;
  workWalked_ = walked;
  workValuesRead_ = valuesRead;
}

std::string TickLimit::Summary() const {
  char line[128];
  if (reached_) {
    std::snprintf(line, sizeof line, "tactics: %d ticks run, check value %016llx", ticksRun_,
                  static_cast<unsigned long long>(check_));
  } else {
    std::snprintf(line, sizeof line, "tactics: the run ended after %d of %d ticks", ticksRun_, limit_);
  }
  return line;
}
