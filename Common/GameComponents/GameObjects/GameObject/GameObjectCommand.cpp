/*
 * Queues orders on a game object and steps them one at a time. Post picks a list through
 * TargetList and either refuses the command or links it in; RunFront later calls Update on the
 * front entry, which executes it or, once it is Done or Failed, has Finish unlink it. Each command
 * carries its entry count and a has-run mark, which decide whether remove needs a walk and what a
 * full list drops. Every change to a list must keep front_ and back_ wide enough to cover what
 * CancelAll has to reach.
 */
#include "GameComponents/GameObjects/GameObject/GameObjectCommand.h"

#include <algorithm>
#include <utility>

#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

namespace {

// A unit changing between march and battle (or aligning for towing) takes no orders from players.
bool RefusesHumanOrders(const GameObject& object) {
  if (object.GetKind() != KindUnit) return false;
  const Unit* unit = dynamic_cast<const Unit*>(&object);
  return unit != nullptr && (unit->MoveFlags & Unit::ModeChange) != 0;
}

// Cancelled is left out: such a command only winds down, so no later Replace has to find it.
bool WaitsOrRuns(const GameObjectCommand& command) {
  return command.State == GameObjectCommand::New || command.State == GameObjectCommand::Running;
}

// Main thread only, as every post is.
std::uint64_t listFullCount = 0;
std::uint64_t walkCount = 0;

}  // namespace

void CommandList::push_back(GameObjectCommandPtr command) {
  // Counted first, because the move below leaves `command` null.
  ++command->listEntries_;
  entries_.push_back(std::move(command));
  ++back_;
}

void CommandList::push_front(GameObjectCommandPtr command) {
  ++command->listEntries_;
  entries_.push_front(std::move(command));
  ++front_;
}

void CommandList::remove(const GameObjectCommandPtr& command) {
  if (!command || entries_.empty()) return;
  // The caller's pointer may be an entry of this list.
  const GameObjectCommandPtr keep = command;
  // A count of one proves there is no duplicate further in, so popping one end removes every
  // entry.
  if (keep->listEntries_ == 1 && entries_.front() == keep) {
    ++walkCount;
    entries_.pop_front();
    keep->listEntries_ = 0;
  } else if (keep->listEntries_ == 1 && entries_.back() == keep) {
    ++walkCount;
    entries_.pop_back();
    keep->listEntries_ = 0;
  } else {
    walkCount += entries_.size();
    const std::size_t before = entries_.size();
    entries_.remove(keep);
    // A command posted twice into a list of five leaves three, so its count drops by 5 - 3 = 2.
    // The cap keeps the unsigned count from wrapping.
    keep->listEntries_ -= static_cast<std::uint32_t>(std::min<std::size_t>(before - entries_.size(), keep->listEntries_));
  }
  // The stretches are only clamped, not shortened by the entries removed: a bound that is too wide
  // costs extra visits, one too narrow would leave a command uncancelled.
  front_ = std::min(front_, entries_.size());
  back_ = std::min(back_, entries_.size());
}

void CommandList::clear() {
  walkCount += entries_.size();
  // Must come before the clear, which may free commands that nobody else holds.
  for (const GameObjectCommandPtr& entry : entries_) --entry->listEntries_;
  entries_.clear();
  front_ = 0;
  back_ = 0;
}

std::uint64_t CommandList::GetWalkCount() { return walkCount; }

void CommandList::CancelAll() {
  const std::size_t first = std::min(front_, entries_.size());
  // Keeps the two stretches from overlapping: with front_ 2, back_ 3 and four entries, first is 2
  // and last is 2, so each entry is visited once.
  const std::size_t last = std::min(back_, entries_.size() - first);
  auto forward = entries_.begin();
  for (std::size_t i = 0; i < first; ++i, ++forward) (*forward)->Cancel();
  auto backward = entries_.rbegin();
  for (std::size_t i = 0; i < last; ++i, ++backward) (*backward)->Cancel();
  walked_ += first + last;
  walkCount += first + last;
  front_ = 0;
  back_ = 0;
  ++cancels_;
}

void CommandList::DropUnrunAndCancelAll() {
  walked_ += entries_.size();
  walkCount += entries_.size();
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    GameObjectCommand& command = **entry;
    if (command.ran_) {
      command.Cancel();
      ++entry;
    } else {
      // Done before the erase, which may delete the command.
      --command.listEntries_;
      entry = entries_.erase(entry);
    }
  }
  // Nothing is left that may still wait without having run: every entry ran, or has ended.
  front_ = 0;
  back_ = 0;
  ++cancels_;
}

bool CommandList::RunFront(GameObject& object) {
  if (entries_.empty()) return false;
  const GameObjectCommandPtr front = entries_.front();
  // The front command may be one cancelled earlier and outside both stretches; its handler can set
  // it Running again, so it is covered before it runs.
  front_ = std::max<std::size_t>(front_, 1);
  const std::size_t cancels = cancels_;
  front->Update(object);
  if (cancels_ != cancels && WaitsOrRuns(*front)) {
    // Its handler posted a Replace into this list and took the command up again afterwards: it may
    // run on from wherever it stands now.
    std::size_t at = 0;
    // If the handler posts a Replace, then a Front, and sets itself Running, its command stands
    // second while front_ is 1; the search raises front_ to 2.
    for (const GameObjectCommandPtr& entry : entries_) {
      ++at;
      if (entry == front) {
        front_ = std::max(front_, at);
        break;
      }
    }
  }
  return true;
}

CommandList& GameObjectCommand::TargetList(GameObject& object) const { return object.DefaultCommands; }
CommandList& StateBaseCommand::TargetList(GameObject& object) const { return object.StateCommands; }
CommandList& MoveBaseCommand::TargetList(GameObject& object) const { return object.MoveCommands; }
CommandList& AttackBaseCommand::TargetList(GameObject& object) const { return object.AttackCommands; }

GameObjectCommand::PostResult GameObjectCommand::Post(GameObject& object, std::int32_t mode) {
  // Unit logic posts commands fresh from `new`, held by nobody: one that is refused goes here.
  const GameObjectCommandPtr held(this);
  if (object.GetFlags() & flags::NoMoreCommands) return PostResult::Refused;
  if (IsHuman && RefusesHumanOrders(object)) return PostResult::Refused;
  CommandList& list = TargetList(object);
  const bool full = list.size() >= MaxListLength;
  // A Replace clears the list: a full one makes room for it.
  if (full && mode != Replace) {
    ++listFullCount;
    return PostResult::ListFull;
  }
  if (object.GetFlags() & flags::Logged) LogStart(object);
  switch (mode) {
    case Replace:
      if (full) {
        list.DropUnrunAndCancelAll();
      } else {
        list.CancelAll();
      }
      list.push_back(this);
      return PostResult::Posted;
    case Front:
      list.push_front(this);
      return PostResult::Posted;
    case Append:
      list.push_back(this);
      return PostResult::Posted;
    default:
      return PostResult::Refused;
  }
}

std::uint64_t GameObjectCommand::GetListFullCount() { return listFullCount; }

void GameObjectCommand::Finish(GameObject& object) {
  if (object.GetFlags() & flags::Logged) LogFinished(object);
  // Keeps the command alive while its entries, perhaps its last holders, are removed.
  const GameObjectCommandPtr self(this);
  TargetList(object).remove(self);
}

void GameObjectCommand::LogStart(GameObject& /*object*/) {}

void GameObjectCommand::LogFinished(GameObject& /*object*/) {}

bool GameObjectCommand::MayNameTarget(const Player& /*side*/, const GameObject& /*object*/) const { return true; }

void GameObjectCommand::Update(GameObject& object) {
  switch (State) {
    case New:
    case Running:
    case Cancelled:
      // Set before the handler runs, so a Replace it posts into its own full list cancels this
      // command instead of dropping it.
      ran_ = true;
      Execute(object);
      break;
    case Done:
    case Failed:
      Finish(object);
      break;
    default:
      break;
  }
}

bool RunFrontCommand(GameObject& object, CommandList& list) { return list.RunFront(object); }

}  // namespace objects
