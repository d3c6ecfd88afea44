#pragma once
// The settings screen (dialog resource 11), run modally from the main menu; it edits the
// application's player profile.
#include <cstdint>

#include "Gui/Dialog.h"

class SettingsDialog : public gui::Dialog {
 public:
  static constexpr std::int32_t ResourceId = 11;

  explicit SettingsDialog(gui::Window* parent = nullptr) : gui::Dialog(ResourceId, parent) {}
};
