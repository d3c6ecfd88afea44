/*
 * Builds a fresh resource on each call, giving every control an id that StatisticDialog declares
 * and laying them out in rows inside a 200 by 120 panel.
 */
#pragma once
// The unit status panel's dialog resource as the tests build it: the four choices, the name label and
// the five bars.
#include "Game/Hud/StatisticDialog.h"
#include "Gui/Resource.h"

namespace gametest {

inline gui::DialogResource StatisticPanelResource() {
  gui::DialogResource resource;
  resource.id = StatisticDialog::ResourceId;
  resource.style = gui::WindowStyle::Visible;
  resource.rectangle = gui::Rect{0, 0, 200, 120};
  // Hands the newly allocated control over to the resource's list, so a caller sets type-specific
  // fields first and never deletes it.
  auto place = [&resource](gui::ControlResource* control, std::int32_t id, const gui::Rect& rect) {
    control->controlId = id;
    control->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
    control->rectangle = rect;
    resource.controls.push_back(gui::ControlResourcePtr(control));
  };
  for (int i = 0; i < StatisticDialog::ChoiceCount; ++i) {
    auto* choice = new gui::CheckControlResource();
    choice->items.resize(3);
    // Boxes are 18 wide with a gap of 2: choice 1 spans 30 to 48.
    place(choice, StatisticDialog::ChoiceIds[i], gui::Rect{10 + 20 * i, 90, 28 + 20 * i, 108});
  }
  place(new gui::LabelResource(), StatisticDialog::NameId, gui::Rect{10, 0, 190, 12});
  for (int i = 0; i < StatisticDialog::BarCount; ++i) {
    auto* bar = new gui::ProgressBarResource();
    bar->progressType = 2;
    // Bars are 10 high, 14 apart: bar 4 spans 70 to 80, clear of the choices at 90.
    place(bar, StatisticDialog::BarIds[i], gui::Rect{10, 14 + 14 * i, 110, 24 + 14 * i});
  }
  return resource;
}

}  // namespace gametest
