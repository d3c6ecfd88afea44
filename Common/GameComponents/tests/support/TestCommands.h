#pragma once
// A state order for tests of the command lists: its handler goes through a given sequence of states,
// one per Execute, staying in the last, and counts how often it ran.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "GameComponents/GameObjects/GameObject/GameObjectCommand.h"

namespace objects::testing {

class PlannedCommand : public StateBaseCommand {
 public:
  explicit PlannedCommand(std::vector<std::int32_t> plan = {Done}, bool isHuman = false)
      : StateBaseCommand(isHuman), plan_(std::move(plan)) {}

  GameObjectCommandPtr Clone() const override { return new PlannedCommand(plan_, IsHuman); }
  void Execute(GameObject&) override {
    State = plan_[std::min(executed_, plan_.size() - 1)];
    ++executed_;
  }
  std::size_t Executed() const { return executed_; }

 private:
  std::vector<std::int32_t> plan_;
  std::size_t executed_ = 0;
};

}  // namespace objects::testing
