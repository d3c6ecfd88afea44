#pragma once
// The screen that tells the player how the mission ended: the dialog of resource 6, run modally by the
// game window once the mission is won or lost. Its controls come from the resource.
#include <cstdint>

#include "Gui/Dialog.h"

class MissionResultDialog : public gui::Dialog {
 public:
  enum Outcome : std::int32_t { Win = 0, Defeat = 1 };
  static constexpr std::int32_t ResourceId = 6;

  MissionResultDialog(Outcome outcome, gui::Window* parent) : gui::Dialog(ResourceId, parent), outcome_(outcome) {}

  Outcome GetOutcome() const { return outcome_; }

 private:
  Outcome outcome_;
};
