/*
 * Supplies the sample data and the fixture on which the resource tests rest. EveryControlDialog
 * builds a dialog in memory with distinctive values, so a field lost or swapped on its way through
 * a file is noticed. WriteFolder saves such dialogs and an id map with the real writers, after
 * which a test initializes the manager from Folder(). The manager is a singleton, so the fixture
 * resets it before and after a test. The tests repeat the numbers set here, and a change to one
 * has to be made in both places.
 */
#pragma once
// Resources for the GUI tests: a dialog with one control of every class, a folder of dialog files
// written by the writer, and the manager reset around each test.
#include <string>

#include "Foundation/poly/PolyContext.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Gui/Resource.h"
#include "Gui/ResourceFile.h"
#include "Gui/ResourceManager.h"
#include "Gui/Window.h"
#include "GuiTestSupport.h"

namespace gui_test {

inline render::ColorValue Color(float r, float g, float b, float a) { return render::ColorValue(r, g, b, a); }

// Fills in what the controls have in common and returns the derived type, so the caller can go on
// to set the fields of that class. The pointer is still a bare one; it gets an owner when it is
// put into the dialog.
template <class T>
T* Control(T* control, std::int32_t id, const gui::Rect& rect, std::uint32_t extraStyle = 0) {
  control->controlId = id;
  control->rectangle = rect;
  control->style = ChildVisible | extraStyle;
  control->textureName = L"b.dds";
  control->texCoords = R(0, 0, 20, 10);
  return control;
}

// Dialog `id` at (10, 20)-(210, 170) over "a.dds", with one control of each class; the control ids
// are id * 100 + 1 to id * 100 + 13.
inline gui::DialogResourcePtr EveryControlDialog(std::int32_t id) {
  gui::DialogResourcePtr dialog(new gui::DialogResource());
  dialog->id = id;
  dialog->style = TopLevelVisible | gui::WindowStyle::NoResize;
  dialog->rectangle = R(10, 20, 210, 170);
  dialog->textureName = L"a.dds";
  dialog->texCoords = R(0, 0, 32, 32);
  dialog->clientOffset = R(1, 2, 3, 4);
  dialog->fontName = L"Dialog font";
  // Dialog ids a hundred control ids apart keep the samples from clashing: dialog 1 uses 101 to
  // 113 and dialog 2 uses 201 to 213.
  const std::int32_t base = id * 100;

  auto* plain = Control(new gui::ControlResource(), base + 1, R(0, 0, 10, 10));
  plain->toolTipId = 77;
  plain->fontName = L"Small";
  auto* picture = Control(new gui::PictureResource(), base + 2, R(10, 0, 20, 10));
  auto* label = Control(new gui::LabelResource(), base + 3, R(0, 100, 50, 0), gui::WindowStyle::VerticalResize);
  label->clientOffset = R(0, 8, 0, 8);
  label->caption = L"Label";
  label->color = Color(0.25f, 0.5f, 0.75f, 1.0f);
  auto* button = Control(new gui::ButtonResource(), base + 4, R(0, 20, 40, 30));
  button->caption = L"OK";
  // One slot is given a colour of its own, so a test can tell whether the array came back in
  // order.
  button->textColor[4] = Color(1, 0, 0, 1);
  auto* list = Control(new gui::ScrollListResource(), base + 5, R(0, 30, 40, 40));
  list->textColor[2] = Color(0, 1, 0, 1);
  auto* slider = Control(new gui::SliderResource(), base + 6, R(0, 40, 40, 50));
  slider->line = gui::Size{30, 2};
  slider->thumb = gui::Size{4, 8};
  slider->lineTexCoords = R(1, 2, 3, 4);
  slider->thumbTexCoords = R(5, 6, 7, 8);
  auto* bar = Control(new gui::ScrollBarResource(), base + 7, R(0, 50, 10, 90));
  bar->texCoordsButton = R(0, 0, 8, 8);
  bar->texCoordsThumb = R(8, 0, 16, 8);
  bar->texCoordsTrack = R(16, 0, 24, 8);
  auto* listBox = Control(new gui::ListBoxResource(), base + 8, R(50, 0, 100, 60));
  // The nested parts get small ids outside the range of the dialog's controls. They are read back
  // with the list box or combo box that holds them.
  listBox->scroll.controlId = 1;
  listBox->scroll.texCoordsThumb = R(1, 1, 2, 2);
  listBox->scrollH.controlId = 2;
  listBox->coords = R(0, 0, 16, 16);
  listBox->maxSize = gui::Size{120, 80};
  listBox->textColor = Color(1, 1, 1, 1);
  listBox->selectTextColor = Color(0, 0, 0, 1);
  listBox->itemInterval = 5;
  auto* edit = Control(new gui::EditBoxResource(), base + 9, R(50, 60, 100, 70));
  edit->selBkColor = Color(0, 0, 1, 1);
  auto* combo = Control(new gui::ComboBoxResource(), base + 10, R(50, 70, 100, 80));
  combo->textColor = Color(0.5f, 0.5f, 0.5f, 1);
  combo->listBox.controlId = 6;
  combo->listBox.maxSize = gui::Size{50, 100};
  combo->button.controlId = 4;
  combo->button.caption = L"v";
  auto* progress = Control(new gui::ProgressBarResource(), base + 11, R(50, 80, 100, 90));
  progress->offsetX = 3;
  progress->offsetY = -2;
  progress->barCoords = R(0, 0, 30, 4);
  progress->progressType = 2;
  auto* multi = Control(new gui::MultiButtonResource(), base + 12, R(50, 90, 100, 100));
  // Item i covers the strip from 10 * i to 10 * (i + 1), and its id is 7 + i, so the third item
  // has id 9 and the rows 20 to 30.
  multi->items = {{7, R(0, 0, 50, 10)}, {8, R(0, 10, 50, 20)}, {9, R(0, 20, 50, 30)}};
  auto* check = Control(new gui::CheckControlResource(), base + 13, R(50, 100, 100, 110));
  check->items = {{R(0, 0, 10, 10)}, {R(10, 0, 20, 10)}};
  check->coordsMixed = R(20, 0, 30, 10);

  // This order is part of the contract: tests pick controls by position and list their types in
  // the same order. The list type is spelled out because the pointers are of different classes and
  // have no common type to deduce. Each control gets its owner here.
  for (gui::ControlResource* control : std::initializer_list<gui::ControlResource*>{
           plain, picture, label, button, list, slider, bar, listBox, edit, combo, progress, multi, check}) {
    dialog->controls.push_back(gui::ControlResourcePtr(control));
  }
  return dialog;
}

// A GUI folder on a temporary native folder, and the resource manager reset around the test.
class ResourceTest : public GuiDrawTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first. The reset then clears whatever an earlier test may have
    // left in the singleton.
    GuiDrawTest::SetUp();
    poly::CreateRootContext();
    gui::ResourceManager::Instance().Reset();
  }
  void TearDown() override {
    // The reverse order of SetUp: the manager lets go of its resources before the base fixture is
    // taken down. The temporary folder still exists then, since members are destroyed after
    // TearDown.
    gui::ResourceManager::Instance().Reset();
    GuiDrawTest::TearDown();
  }

  // The GUI folder: an id map naming the entries, and each dialog's file.
  void WriteFolder(const std::vector<std::pair<std::uint32_t, std::wstring>>& names,
                   const std::vector<std::pair<std::wstring, gui::GUIBaseResourcePtr>>& files) {
    // The map holds bare names, while the files are passed with their extension: the name first
    // goes with first.xml. A name without a file is possible, and some tests rely on it.
    gui::detail::ResourceIDMap map;
    for (const auto& [id, name] : names) map.Add(id, name);
    gui::SaveIdMapFile(map, L"IDmap.xml", Folder());
    for (const auto& [name, resource] : files) gui::SaveResourceFile(*resource, name, Folder());
  }

  // Makes a new context on each call, over the same directory. Two calls therefore give different
  // implementation objects, and a test that compares folders by pointer has to take them from the
  // manager.
  poly::PolyContext Folder() const { return poly::PolyContext(poly::PolyContext_Impl_CRT::Create(temp.Root())); }

  // The framework makes a new fixture object for each test, so a test does not see the files of
  // another.
  testing_support::TempFolder temp;
};

}  // namespace gui_test
