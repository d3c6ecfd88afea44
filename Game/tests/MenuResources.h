#pragma once
// The dialog resources of the menu's screens for the tests: the main menu (1) with its seventeen
// buttons and two pictures, and small screens made of buttons (the mission result, the farewell, the
// new-profile and settings screens), written into a GUI folder with their id map as the game reads
// them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/poly/PolyContext.h"
#include "Gui/Resource.h"
#include "Gui/ResourceFile.h"
#include "Gui/ResourceIdMap.h"
#include "Gui/Window.h"

namespace menutest {

inline gui::ControlResourcePtr ButtonResource(std::int32_t id, int row) {
  auto* button = new gui::ButtonResource();
  button->controlId = id;
  button->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
  button->rectangle = gui::Rect{8, 8 + 20 * row, 108, 26 + 20 * row};
  // A caption colour per state, which the screens take for their buttons: white, yellow when hovered,
  // grey when disabled.
  for (render::ColorValue& colour : button->textColor) colour = render::ColorValue(1.0f, 1.0f, 1.0f, 1.0f);
  button->textColor[1] = render::ColorValue(1.0f, 1.0f, 0.0f, 1.0f);
  button->textColor[4] = render::ColorValue(0.5f, 0.5f, 0.5f, 1.0f);
  return gui::ControlResourcePtr(button);
}

// A dialog of the id with one button per control id, in a column.
inline gui::DialogResourcePtr ButtonDialog(std::int32_t id, const std::vector<std::int32_t>& buttons,
                                           std::uint32_t style = gui::WindowStyle::Popup | gui::WindowStyle::Visible) {
  gui::DialogResourcePtr dialog(new gui::DialogResource());
  dialog->id = id;
  dialog->style = style;
  dialog->rectangle = gui::Rect{0, 0, 300, 400};
  int row = 0;
  for (std::int32_t control : buttons) dialog->controls.push_back(ButtonResource(control, row++));
  return dialog;
}

inline gui::DialogResourcePtr MainMenuResource() {
  std::vector<std::int32_t> buttons = {1000, 1096, 1001, 1097, 1002, 1003};
  for (std::int32_t id = 1099; id <= 1109; ++id) buttons.push_back(id);
  gui::DialogResourcePtr menu = ButtonDialog(1, buttons);
  for (std::int32_t id : {1090, 1098}) {
    auto* picture = new gui::PictureResource();
    picture->controlId = id;
    picture->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
    picture->rectangle = gui::Rect{0, 0, 300, 400};
    menu->controls.push_back(gui::ControlResourcePtr(picture));
  }
  return menu;
}

// The message box (9): its text label and its six buttons.
inline gui::DialogResourcePtr MessageBoxResource() {
  gui::DialogResourcePtr box = ButtonDialog(9, {10003, 10004, 10005, 10006, 10007, 10008});
  auto* label = new gui::LabelResource();
  label->controlId = 10001;
  label->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
  label->rectangle = gui::Rect{120, 8, 290, 100};
  box->controls.push_back(gui::ControlResourcePtr(label));
  return box;
}

// The menu's screens: 1 the menu, 6 the mission result, 15 the farewell; the others only when asked.
inline std::vector<gui::DialogResourcePtr> MenuScreens(bool withProfileScreens = false) {
  std::vector<gui::DialogResourcePtr> screens = {MainMenuResource(), ButtonDialog(6, {1029, 1030}),
                                                 ButtonDialog(15, {1128})};
  if (withProfileScreens) {
    screens.push_back(ButtonDialog(11, {1055, 1056}));
    screens.push_back(ButtonDialog(13, {1080, 1081}));
  }
  return screens;
}

// Writes the id map and one file per dialog into the folder.
inline void WriteScreens(const poly::PolyContext& folder, const std::vector<gui::DialogResourcePtr>& screens) {
  gui::detail::ResourceIDMap map;
  for (const gui::DialogResourcePtr& screen : screens) {
    const std::wstring name = L"IDD_" + std::to_wstring(screen->id);
    map.Add(static_cast<std::uint32_t>(screen->id), name);
    for (const gui::ControlResourcePtr& control : screen->controls) {
      map.Add(static_cast<std::uint32_t>(control->controlId), L"IDC_" + std::to_wstring(control->controlId),
              static_cast<std::uint32_t>(screen->id));
    }
  }
  gui::SaveIdMapFile(map, L"IDmap.xml", folder);
  for (const gui::DialogResourcePtr& screen : screens) {
    gui::SaveResourceFile(*screen, L"IDD_" + std::to_wstring(screen->id) + L".xml", folder);
  }
}

}  // namespace menutest
