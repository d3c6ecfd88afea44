/*
 * Runs the game for a set number of ticks, then asks the program to quit and keeps a digest of the
 * world's state. ReadEnvironment takes the limit, and optionally a selection and a log file, from
 * environment variables. Around each frame BeforeFrame steps the timers by one tick, and
 * AfterFrame counts, logs, selects and tests the limit; once it is reached both do nothing.
 * Summary reports the outcome.
 */
#include "Game/TickLimit.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "Game/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/ObjectManager/WorldStateCheck.h"
#include "Platform/Window/Window.h"

namespace {

constexpr long MaxTicks = 10000000;

// A whole number of ticks from 1 to MaxTicks, or a failure naming the variable.
int ReadTicks(const char* variable, const char* value) {
  char* end = nullptr;
  const long ticks = std::strtol(value, &end, 10);
  // The first character must be a digit because strtol would also take leading spaces or a sign;
  // the test of end refuses "30x". An empty value fails here too, and an overflowing one comes
  // back as LONG_MAX, above the bound.
  const bool digits = std::isdigit(static_cast<unsigned char>(value[0])) != 0 && *end == '\0';
  if (!digits || ticks < 1 || ticks > MaxTicks) {
    throw common::failure(COMMON_HERE, L"Environment variable %s: \"%s\" is not a number of ticks from 1 to %d") %
        common::NarrowToWide(variable) % common::NarrowToWide(value) % static_cast<int>(MaxTicks);
  }
  return static_cast<int>(ticks);
}

}  // namespace

void TickLimit::ReadEnvironment() {
  *this = TickLimit();
  const char* value = std::getenv(Variable);
  if (value == nullptr || *value == '\0') return;
  const int ticks = ReadTicks(Variable, value);
  const char* select = std::getenv(SelectVariable);
  if (select != nullptr && *select != '\0') {
    const std::string text(select);
    // The last @ splits the text, so a name may hold one itself: "a@b@30" gives "a@b" and tick 30.
    const std::size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0) {
      throw common::failure(COMMON_HERE, L"Environment variable %s: \"%s\" is not NAME@TICK") %
          common::NarrowToWide(SelectVariable) % common::NarrowToWide(select);
    }
    selectTick_ = ReadTicks(SelectVariable, text.c_str() + at + 1);
    selectName_ = common::NarrowToWide(text.substr(0, at).c_str());
  }
  // Set only after both tick counts have parsed, so a malformed one throws with the limit still at
  // its default.
  limit_ = ticks;
  const char* log = std::getenv(CheckLogVariable);
  if (log == nullptr || *log == '\0') return;
  std::FILE* file = std::fopen(log, "w");
  if (file == nullptr) {
    throw common::failure(COMMON_HERE, L"Environment variable %s: \"%s\" cannot be written") %
        common::NarrowToWide(CheckLogVariable) % common::NarrowToWide(log);
  }
  checkLog_.reset(file, CloseFile());
}

void TickLimit::BeforeFrame(bool routineStepsClocks) {
  Game& game = Game::Instance();
  if (!IsActive() || reached_ || !game.HasName() || routineStepsClocks) return;
  game.SetFixedStep(true);
  // Tick 0 is due at the mission's start: the first frame runs it without a step, each later one the
  // next tick.
  if (game.GetEpoch() >= 0) game.StepTimers(TickSeconds);
}

void TickLimit::AfterFrame() {
  Game& game = Game::Instance();
  if (!IsActive() || reached_ || !game.HasName()) return;
  // Ticks count from 0: after tick 299 the epoch is 299 and 300 ticks have run, which meets a
  // limit of 300.
  ticksRun_ = game.GetEpoch() + 1;
  LogCheck(game.GetEpoch());
  SelectWhenDue(ticksRun_);
  if (ticksRun_ < limit_) return;
  objects::StateWriter out;
  objects::WriteWorldStateCheck(out);
  check_ = out.Digest();
  // Releases the log before quitting; its last line was written by LogCheck above.
  checkLog_.reset();
  reached_ = true;
  platform::PostQuitMessage(0);
}

void TickLimit::SelectWhenDue(int ticksRun) {
  if (selectTick_ < 0 || ticksRun < selectTick_) return;
  // Cleared before the lookup, so the selection is tried once, whether or not the name is found.
  selectTick_ = -1;
  map::GameMap& map = map::GameMap::Instance();
  const objects::GameObjectPtr object = map.GetObjectByName(selectName_);
  if (object->GetId() != 0) map.SelectSingle(object);
}

void TickLimit::LogCheck(int tick) {
  // A frame that ran no new tick leaves the epoch unchanged; loggedTick_ keeps that tick from
  // being written twice.
  if (!checkLog_ || tick < 0 || tick == loggedTick_) return;
  loggedTick_ = tick;
  objects::StateWriter out;
  objects::WriteWorldStateCheck(out);
  std::fprintf(checkLog_.get(), "%d %016llx\n", tick, static_cast<unsigned long long>(out.Digest()));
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
