// The GUI resources of the sample data: "GUI/mainMenu" (for a 1024 pixel wide screen) and
// "GUI/mainMenu_1280" (any other width), each with its id map "IDmap.xml" and one file per dialog,
// and the texture the dialogs are drawn with, "GUI/mainmenu.dds". Each screen adds its dialog here
// as it comes: the main menu (dialog 1) with its buttons and pictures, and the game screen's panels,
// the unit status panel (3), the order panel (4) and its collapsed form (8), whose buttons, bars and
// choices show the icons of "GUI/hud_icons.dds" (SampleHudIcons.h); the mission result (6)
// and the farewell (15); the strategic map (12); the minimap (2) and its collapsed form (5); and the
// loading screen's pictures, "GUI/Loaders/".
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Foundation/poly/PolyContext.h"
#include "Gui/EditBox.h"
#include "Gui/Resource.h"
#include "Gui/ResourceFile.h"
#include "Gui/ResourceIdMap.h"
#include "Gui/ResourceManager.h"
#include "Gui/ScrollBar.h"
#include "Gui/Window.h"
#include "Platform/Image/Dds.h"
#include "Platform/Image/StbCodecs.h"
#include "SampleData.h"
#include "SampleHudIcons.h"

namespace sampledata {

namespace {

constexpr unsigned MenuTextureSize = 128;

// The look of a button in each of its five states (normal, hovered, pushed, pushed and hovered,
// disabled), as ARGB: the face and the frame at its left edge. Disabled is the normal look dimmed and
// drained of its colour, so a control that does nothing reads as such beside those that work.
struct MenuButtonLook {
  std::uint32_t face, edge;
};
constexpr MenuButtonLook MenuButtonLooks[5] = {
    {0xFF408020u, 0xFF4080FFu}, {0xFF708020u, 0xFF7080FFu}, {0xFFA08020u, 0xFFA080FFu},
    {0xFFD08020u, 0xFFD080FFu}, {0xFF343834u, 0xFF404458u},
};

// Where the scroll bars' parts lie in the menu texture (below the button strip, rows 64 to 79, with
// the rows under it left black): the arrows as two strips of five 12-pixel button looks each, the
// first arrow's then the second's, for a vertical bar (up, down) and a horizontal one (left, right);
// then the thumb and the track.
constexpr int ScrollCell = 12;
constexpr int VerticalArrowsTop = 88;
constexpr int HorizontalArrowsTop = VerticalArrowsTop + ScrollCell;
constexpr int ScrollPartsTop = HorizontalArrowsTop + ScrollCell;

// The texel of a scroll arrow cell (x, y in 0..11) in the state: the button's face with a light
// triangle pointing its way (0 up, 1 down, 2 left, 3 right).
std::uint32_t ArrowTexel(unsigned state, int way, int x, int y) {
  const MenuButtonLook& look = MenuButtonLooks[state];
  if (x == 0 || y == 0 || x == ScrollCell - 1 || y == ScrollCell - 1) return look.edge;
  // Along and across the arrow's way, the tip at along 3.
  const int along = way == 0 ? y : way == 1 ? ScrollCell - 1 - y : way == 2 ? x : ScrollCell - 1 - x;
  const int across = (way < 2 ? x : y) * 2 - (ScrollCell - 1);
  const bool glyph = along >= 3 && along <= 8 && std::abs(across) <= 2 * (along - 3) + 1;
  if (!glyph) return look.face;
  return state == 4 ? 0xFF6C6C6Cu : 0xFFF0F0E0u;
}

// The menu texture: a framed panel in its top half (64 x 64: 8 pixel caps at top and bottom, a
// striped middle band), a strip of five button states in its lower half (five 24 x 16 images), and
// beside the panel a white band (80, 0)-(120, 8) that the bars tint with their colours and the
// sliders draw their line from; under the button strip the scroll bars' arrows, thumb and track.
image::Image MenuTexture() {
  image::Image picture;
  picture.format = gfx::FormatA8R8G8B8;
  picture.width = MenuTextureSize;
  picture.height = MenuTextureSize;
  picture.Allocate();
  std::uint8_t* texels = picture.At(0, 0).data();
  for (unsigned y = 0; y < picture.height; ++y) {
    for (unsigned x = 0; x < picture.width; ++x) {
      std::uint32_t argb = 0xFF000000u;
      if (y < 8 && x >= 80 && x < 120) {
        argb = 0xFFFFFFFFu;  // the bars' and the sliders' band
      } else if (y < 64 && x < 64) {
        if (y < 8 || y >= 56) {
          argb = 0xFF4060A0u;  // caps
        } else {
          argb = ((y / 4) % 2) != 0 ? 0xFF303030u : 0xFF505050u;  // the band that tiles
        }
      } else if (y >= 64 && y < 80 && x < 120) {
        const MenuButtonLook& look = MenuButtonLooks[x / 24];
        argb = x % 24 == 0 ? look.edge : look.face;
      } else if (y >= VerticalArrowsTop && y < ScrollPartsTop && x < 120) {
        const int strip = (static_cast<int>(y) - VerticalArrowsTop) / ScrollCell;  // 0 vertical, 1 horizontal
        const int second = static_cast<int>(x) / 60;
        argb = ArrowTexel((x % 60) / ScrollCell, strip * 2 + second, static_cast<int>(x % ScrollCell),
                          (static_cast<int>(y) - VerticalArrowsTop) % ScrollCell);
      } else if (y >= ScrollPartsTop && y < ScrollPartsTop + ScrollCell && x < 2 * ScrollCell) {
        const bool thumb = x < ScrollCell;
        const bool edge = x % ScrollCell == 0 || x % ScrollCell == ScrollCell - 1;
        argb = thumb ? (edge ? 0xFF4080FFu : 0xFF708098u) : (edge ? 0xFF303030u : 0xFF202428u);
      }
      std::memcpy(texels + (static_cast<std::size_t>(y) * picture.width + x) * 4, &argb, 4);
    }
  }
  return picture;
}

gui::Rect R(int left, int top, int right, int bottom) { return gui::Rect{left, top, right, bottom}; }

// A picture of the size whose texels the function gives, as x, y -> ARGB.
template <class Texel>
image::Image PaintedImage(unsigned width, unsigned height, Texel texel) {
  return DrawPicture(width, height, texel);
}

// The minimap's markers: the order markers, rings in a 2 x 2 atlas of 32-pixel images that widen
// image by image; the objective marker, 32 frames of 32 x 32 one under the other, a ring that pulses.
void WriteMinimapMarkers(const Output& output) {
  const auto ring = [](unsigned x, unsigned y, float radius, std::uint32_t colour) {
    const float dx = static_cast<float>(x % 32) + 0.5f - 16.0f;
    const float dy = static_cast<float>(y % 32) + 0.5f - 16.0f;
    const float distance = std::sqrt(dx * dx + dy * dy);
    return std::fabs(distance - radius) < 1.5f ? colour : 0x00000000u;
  };
  for (const auto& [name, colour] : {std::pair<const char*, std::uint32_t>{"circle_green.dds", 0xFF20FF20u},
                                     std::pair<const char*, std::uint32_t>{"circle_red.dds", 0xFFFF2020u}}) {
    const std::uint32_t markerColour = colour;
    WriteDdsFile(output.Root() / "Media/Cursors" / name,
                 PaintedImage(64, 64,
                              [&](unsigned x, unsigned y) {
                                return ring(x, y, 6.0f + 3.0f * static_cast<float>((x / 32) + 2 * (y / 32)), markerColour);
                              }),
                 std::string("Cursors/") + name);
  }
  WriteDdsFile(output.Root() / "Media/GUI/b_point.dds",
               PaintedImage(32, 1024,
                            [&](unsigned x, unsigned y) {
                              const float phase = static_cast<float>(y / 32) / 32.0f;
                              return ring(x, y, 4.0f + 10.0f * std::sin(3.14159265f * phase), 0xFFFFE040u);
                            }),
               "GUI/b_point.dds");
}

// The caption colours of the five button states: white, and a dim grey when disabled.
void TakeButtonCaptionColours(render::ColorValue (&colours)[5]) {
  for (render::ColorValue& color : colours) color = render::ColorValue(1.0f, 1.0f, 1.0f, 1.0f);
  colours[4] = render::ColorValue(0.55f, 0.55f, 0.55f, 1.0f);
}

gui::ControlResourcePtr MenuButton(std::int32_t id, const std::wstring& caption, int left, int top) {
  gui::ButtonResource* button = new gui::ButtonResource();
  button->style = gui::WindowStyle::Child | gui::WindowStyle::Visible | gui::WindowStyle::NoResize;
  button->rectangle = R(left, top, left + 192, top + 32);
  button->textureName = L"GUI/mainmenu.dds";
  button->texCoords = R(0, 64, 120, 80);
  button->controlId = id;
  button->caption = caption;
  TakeButtonCaptionColours(button->textColor);
  return gui::ControlResourcePtr(button);
}

// A scroll bar's parts from the menu texture, its arrows pointing along it.
void TakeScrollBarLook(gui::ScrollBarResource& bar, bool horizontal) {
  bar.textureName = L"GUI/mainmenu.dds";
  const int top = horizontal ? HorizontalArrowsTop : VerticalArrowsTop;
  bar.texCoordsButton = R(0, top, 120, top + ScrollCell);
  bar.texCoordsThumb = R(0, ScrollPartsTop, ScrollCell, ScrollPartsTop + ScrollCell);
  bar.texCoordsTrack = R(ScrollCell, ScrollPartsTop, 2 * ScrollCell, ScrollPartsTop + ScrollCell);
  if (horizontal) bar.style |= gui::ScrollBar::StyleHorizontal;
}

gui::ControlResourcePtr MenuPicture(std::int32_t id, const gui::Rect& rect) {
  gui::PictureResource* picture = new gui::PictureResource();
  picture->style = gui::WindowStyle::Child | gui::WindowStyle::Visible | gui::WindowStyle::VerticalResize;
  picture->rectangle = rect;
  picture->textureName = L"GUI/mainmenu.dds";
  picture->texCoords = R(0, 0, 64, 64);
  picture->clientOffset = R(0, 8, 0, 8);
  picture->controlId = id;
  return gui::ControlResourcePtr(picture);
}

// The main menu over a screen of the width and height: the pages' buttons in one column, the two
// page backgrounds behind them.
gui::DialogResourcePtr MainMenu(int width, int height) {
  gui::DialogResourcePtr dialog(new gui::DialogResource());
  dialog->id = 1;
  dialog->style = gui::WindowStyle::Popup | gui::WindowStyle::Visible | gui::WindowStyle::VerticalResize |
                  gui::WindowStyle::PlacementCenter;
  dialog->rectangle = R(0, 0, width / 3, height * 2 / 3);
  dialog->textureName = L"GUI/mainmenu.dds";
  dialog->texCoords = R(0, 0, 64, 64);
  dialog->clientOffset = R(0, 8, 0, 8);
  const int left = (width / 3 - 192) / 2;
  const int pageHeight = height * 2 / 3 - 32;
  dialog->controls.push_back(MenuPicture(1090, R(8, 16, width / 3 - 8, 16 + pageHeight - 16)));
  dialog->controls.push_back(MenuPicture(1098, R(8, 16, width / 3 - 8, 16 + pageHeight - 16)));
  const std::pair<std::int32_t, const wchar_t*> buttons[] = {
      {1000, L"Campaign"}, {1096, L"Multiplayer"}, {1001, L"Settings"},  {1097, L"Editor"},
      {1002, L"Exit"},     {1003, L"Resume"},      {1099, L"New game"},  {1100, L"Load game"},
      {1101, L"Save game"}, {1102, L"Back"},       {1103, L"Restart"},   {1104, L"Replay"},
      {1105, L"Back"},     {1106, L"Profiles"},    {1107, L"Controls"},  {1108, L"Credits"},
      {1109, L"Back"},
  };
  int row = 0;
  for (const auto& [id, caption] : buttons) {
    // Each page's buttons start at the top again.
    if (id == 1099 || id == 1103 || id == 1106) row = 0;
    dialog->controls.push_back(MenuButton(id, caption, left, 48 + 40 * row++));
  }
  return dialog;
}

// A small button of the panels with its caption, 56 x 18 unless its caption needs more width.
gui::ControlResourcePtr PanelButton(std::int32_t id, const std::wstring& caption, int left, int top, int width = 56) {
  gui::ControlResourcePtr button = MenuButton(id, caption, left, top);
  button->rectangle = R(left, top, left + width, top + 18);
  return button;
}

gui::DialogResourcePtr PanelDialog(std::int32_t id, const gui::Rect& rect) {
  gui::DialogResourcePtr dialog(new gui::DialogResource());
  dialog->id = id;
  dialog->style = gui::WindowStyle::Child | gui::WindowStyle::Visible | gui::WindowStyle::NoResize;
  dialog->rectangle = rect;
  dialog->textureName = L"GUI/mainmenu.dds";
  dialog->texCoords = R(0, 8, 64, 56);
  return dialog;
}

// ---- the settings screen (11) and the message box (9) it asks with. The new-profile screen (13) is
// left out while the program's headless runs (tests, the demo recording) start without a profile:
// its first-profile question would wait for an answer none of them gives.

// A visible child control of the profile screens at the rectangle, drawn from the menu texture
// unless it is a label.
template <class Resource>
Resource* ProfileControl(std::int32_t id, const gui::Rect& rect, std::uint32_t style = 0) {
  Resource* control = new Resource();
  control->style = gui::WindowStyle::Child | gui::WindowStyle::Visible | style;
  control->rectangle = rect;
  control->controlId = id;
  if (!std::is_same_v<Resource, gui::LabelResource>) control->textureName = L"GUI/mainmenu.dds";
  return control;
}

gui::ControlResourcePtr ProfileLabel(const std::wstring& caption, int left, int top) {
  auto* label = ProfileControl<gui::LabelResource>(0, R(left, top, left + 120, top + 16), gui::WindowStyle::AlignLeft);
  label->caption = caption;
  label->color = render::ColorValue(1.0f, 1.0f, 1.0f, 1.0f);
  return gui::ControlResourcePtr(label);
}

gui::DialogResourcePtr ProfileDialog(std::int32_t id, int width, int height) {
  gui::DialogResourcePtr dialog(new gui::DialogResource());
  dialog->id = id;
  dialog->style = gui::WindowStyle::Popup | gui::WindowStyle::Visible | gui::WindowStyle::PlacementCenter;
  dialog->rectangle = R(0, 0, width, height);
  dialog->textureName = L"GUI/mainmenu.dds";
  dialog->texCoords = R(0, 8, 64, 56);
  return dialog;
}

void TakeTextColours(gui::EditBoxResource& box) {
  box.texCoords = R(0, 8, 64, 56);
  box.textColor = render::ColorValue(1.0f, 1.0f, 1.0f, 1.0f);
  box.selTextColor = render::ColorValue(0.0f, 0.0f, 0.0f, 1.0f);
  box.selBkColor = render::ColorValue(1.0f, 1.0f, 0.5f, 1.0f);
}

gui::DialogResourcePtr SettingsScreen() {
  gui::DialogResourcePtr dialog = ProfileDialog(11, 400, 344);
  dialog->controls.push_back(ProfileLabel(L"Profile", 16, 16));
  auto* profiles = ProfileControl<gui::ComboBoxResource>(1059, R(136, 12, 384, 32), gui::ComboBox::StyleDropDownList);
  TakeTextColours(*profiles);
  // The box hears its list's picks and its button's presses by these ids.
  profiles->listBox.controlId = gui::ComboBox::ListId;
  profiles->button.controlId = gui::ComboBox::ButtonId;
  profiles->listBox.style = gui::WindowStyle::Child;
  profiles->listBox.rectangle = R(0, 0, 248, 96);
  profiles->listBox.textureName = L"GUI/mainmenu.dds";
  profiles->listBox.coords = R(0, 8, 64, 56);
  profiles->listBox.textColor = render::ColorValue(1.0f, 1.0f, 1.0f, 1.0f);
  profiles->listBox.selectionColor = render::ColorValue(0.25f, 0.38f, 0.63f, 1.0f);
  profiles->listBox.selectTextColor = render::ColorValue(1.0f, 1.0f, 1.0f, 1.0f);
  TakeScrollBarLook(profiles->listBox.scroll, false);
  TakeScrollBarLook(profiles->listBox.scrollH, true);
  profiles->button.style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
  profiles->button.rectangle = R(0, 0, 20, 16);
  profiles->button.textureName = L"GUI/mainmenu.dds";
  profiles->button.texCoords = R(0, 64, 120, 80);
  profiles->button.caption = L"v";
  TakeButtonCaptionColours(profiles->button.textColor);
  dialog->controls.push_back(gui::ControlResourcePtr(profiles));
  dialog->controls.push_back(PanelButton(1078, L"New", 136, 40));
  dialog->controls.push_back(PanelButton(1079, L"Delete", 200, 40));
  const std::pair<std::int32_t, const wchar_t*> sliders[] = {
      {1062, L"Music"}, {1063, L"Effects"}, {1061, L"Game speed"}, {1060, L"Gamma"}};
  int top = 80;
  for (const auto& [id, caption] : sliders) {
    dialog->controls.push_back(ProfileLabel(caption, 16, top));
    auto* slider = ProfileControl<gui::SliderResource>(id, R(136, top, 384, top + 16));
    slider->line = gui::Size{232, 4};
    slider->thumb = gui::Size{12, 16};
    slider->lineTexCoords = R(80, 0, 120, 4);
    slider->thumbTexCoords = R(0, 64, 24, 80);
    dialog->controls.push_back(gui::ControlResourcePtr(slider));
    top += 32;
  }
  // Two-item choices: resolution (1024 x 768, 1280 x 1024) and keyboard scheme.
  const std::pair<std::int32_t, const wchar_t*> choices[] = {{1057, L"1024 / 1280"}, {1058, L"Keys B / A"}};
  for (const auto& [id, caption] : choices) {
    dialog->controls.push_back(ProfileLabel(caption, 16, top));
    auto* choice = ProfileControl<gui::CheckControlResource>(id, R(136, top, 184, top + 16));
    for (int item = 0; item < 2; ++item) choice->items.push_back({R(24 * item, 64, 24 * item + 72, 80)});
    choice->coordsMixed = R(48, 64, 120, 80);
    dialog->controls.push_back(gui::ControlResourcePtr(choice));
    top += 32;
  }
  dialog->controls.push_back(PanelButton(1055, L"OK", 248, 312));
  dialog->controls.push_back(PanelButton(1056, L"Cancel", 320, 312));
  return dialog;
}

gui::DialogResourcePtr MessageBoxScreen() {
  gui::DialogResourcePtr dialog = ProfileDialog(9, 360, 160);
  auto* text = ProfileControl<gui::LabelResource>(10001, R(16, 16, 328, 104), gui::WindowStyle::AlignLeft);
  text->color = render::ColorValue(1.0f, 1.0f, 1.0f, 1.0f);
  dialog->controls.push_back(gui::ControlResourcePtr(text));
  auto* bar = ProfileControl<gui::ScrollBarResource>(10002, R(332, 16, 344, 104));
  TakeScrollBarLook(*bar, false);
  dialog->controls.push_back(gui::ControlResourcePtr(bar));
  const wchar_t* captions[] = {L"OK", L"Cancel", L"Yes", L"No", L"Previous", L"Next"};
  for (int i = 0; i < 6; ++i) dialog->controls.push_back(PanelButton(10003 + i, captions[i], 16 + 56 * i, 128));
  return dialog;
}

// Asks for a new profile's name: the name box, OK and Cancel.
gui::DialogResourcePtr NewProfileScreen() {
  gui::DialogResourcePtr dialog = ProfileDialog(13, 320, 112);
  dialog->controls.push_back(ProfileLabel(L"New profile", 16, 16));
  auto* name = ProfileControl<gui::EditBoxResource>(1082, R(16, 40, 304, 60));
  TakeTextColours(*name);
  dialog->controls.push_back(gui::ControlResourcePtr(name));
  dialog->controls.push_back(PanelButton(1080, L"OK", 168, 76));
  dialog->controls.push_back(PanelButton(1081, L"Cancel", 240, 76));
  return dialog;
}

// Adds the dialogs to the folder's id map and writes their files.
void AddProfileDialogs(gui::detail::ResourceIDMap& map, const poly::PolyContext& folder) {
  const std::pair<const wchar_t*, gui::DialogResourcePtr> dialogs[] = {
      {L"IDD_SETTINGS", SettingsScreen()},
      {L"IDD_MESSAGEBOX", MessageBoxScreen()},
      {L"IDD_NEWPROFILE", NewProfileScreen()},
  };
  for (const auto& [name, dialog] : dialogs) {
    map.Add(static_cast<std::uint32_t>(dialog->id), name);
    for (const gui::ControlResourcePtr& control : dialog->controls) {
      if (control->controlId == 0) continue;
      map.Add(static_cast<std::uint32_t>(control->controlId), L"IDC_" + std::to_wstring(control->controlId),
              static_cast<std::uint32_t>(dialog->id));
    }
    gui::SaveResourceFile(*dialog, std::wstring(name) + L".xml", folder);
  }
}

// A button of the game screen's panels: its icon's five state cells (SampleHudIcons.h), 56 x 18, no
// caption.
gui::ControlResourcePtr IconButton(std::int32_t id, hud::Glyph glyph, int left, int top) {
  gui::ControlResourcePtr button = PanelButton(id, std::wstring(), left, top);
  button->textureName = hud::IconTexture;
  static_cast<gui::ButtonResource&>(*button).texCoords = hud::ButtonCells(glyph);
  return button;
}

// The unit status panel: the name, five bars each behind its icon with its number under it, and the
// four behaviour choices.
gui::DialogResourcePtr StatusPanel() {
  gui::DialogResourcePtr dialog = PanelDialog(3, R(0, 0, 248, 112));
  gui::LabelResource* name = new gui::LabelResource();
  name->style = gui::WindowStyle::Child | gui::WindowStyle::Visible | gui::WindowStyle::AlignLeft;
  name->rectangle = R(8, 4, 240, 18);
  name->controlId = 1045;
  name->color = render::ColorValue(1.0f, 1.0f, 1.0f, 1.0f);
  dialog->controls.push_back(gui::ControlResourcePtr(name));
  const std::int32_t bars[] = {1048, 1049, 1050, 1051, 1047};
  const hud::Glyph barIcons[] = {hud::Health, hud::Ammo, hud::Ammo2, hud::Fuel, hud::Experience};
  for (int i = 0; i < 5; ++i) {
    gui::PictureResource* icon = new gui::PictureResource();
    icon->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
    // A row of 18 pixels: the icon beside a bar of 5, the bar's number drawn under the bar.
    const int row = 20 + 18 * i;
    icon->rectangle = R(8, row + 1, 18, row + 11);
    icon->textureName = hud::IconTexture;
    icon->texCoords = hud::BarIcon(barIcons[i]);
    icon->controlId = 1200 + i;
    dialog->controls.push_back(gui::ControlResourcePtr(icon));
    gui::ProgressBarResource* bar = new gui::ProgressBarResource();
    bar->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
    bar->rectangle = R(22, row, 148, row + 5);
    bar->controlId = bars[i];
    bar->textureName = L"GUI/mainmenu.dds";
    bar->barCoords = R(80, 0, 120, 8);
    bar->progressType = 2;
    dialog->controls.push_back(gui::ControlResourcePtr(bar));
  }
  const std::int32_t choices[] = {1024, 1032, 1033, 1046};
  // Moving behaviour, firing behaviour, the soldiers' stance and the moving style, item by item.
  const std::vector<hud::Glyph> choiceIcons[] = {{hud::Hold, hud::Free},
                                                 {hud::HoldFire, hud::FireAtWill},
                                                 {hud::Standing, hud::Crouching, hud::Lying},
                                                 {hud::Walk, hud::Run}};
  for (int i = 0; i < 4; ++i) {
    gui::CheckControlResource* choice = new gui::CheckControlResource();
    choice->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
    choice->rectangle = R(160 + 20 * (i % 4), 24, 176 + 20 * (i % 4), 40);
    choice->controlId = choices[i];
    choice->textureName = hud::IconTexture;
    const std::vector<hud::Glyph>& items = choiceIcons[i];
    for (const hud::Glyph item : items) choice->items.push_back({hud::ChoiceCells(item)});
    // Mixed over the selection: the first item's cells, shown in their disabled look by the state.
    choice->coordsMixed = hud::ChoiceCells(items.front());
    dialog->controls.push_back(gui::ControlResourcePtr(choice));
  }
  return dialog;
}

// The order panel: eight mode buttons, four immediate orders, menu, pause and hide, each an icon.
gui::DialogResourcePtr OrderPanel() {
  gui::DialogResourcePtr dialog = PanelDialog(4, R(0, 0, 184, 112));
  const std::pair<std::int32_t, hud::Glyph> buttons[] = {
      {1019, hud::Move},  {1018, hud::Attack}, {1021, hud::Assault}, {1038, hud::FireAt}, {1020, hud::Turn},
      {1043, hud::Mine},  {1083, hud::Supply}, {1084, hud::Heal},    {1053, hud::Search}, {1044, hud::Unload},
      {1023, hud::Stop},  {1042, hud::Deploy}, {1036, hud::Menu},    {1022, hud::Pause},  {1040, hud::Hide},
  };
  int i = 0;
  for (const auto& [id, glyph] : buttons) {
    dialog->controls.push_back(IconButton(id, glyph, 4 + 60 * (i % 3), 4 + 21 * (i / 3)));
    ++i;
  }
  return dialog;
}

// The collapsed order panel: menu, pause and open.
gui::DialogResourcePtr ClosedOrderPanel() {
  gui::DialogResourcePtr dialog = PanelDialog(8, R(0, 0, 184, 26));
  const std::pair<std::int32_t, hud::Glyph> buttons[] = {{1035, hud::Menu}, {1034, hud::Pause}, {1039, hud::Open}};
  int i = 0;
  for (const auto& [id, glyph] : buttons) dialog->controls.push_back(IconButton(id, glyph, 4 + 60 * i++, 4));
  return dialog;
}

// Each dialog under its name: its id and its controls' ids entered into the folder's id map, its file
// written.
void WriteDialogs(gui::detail::ResourceIDMap& map, const poly::PolyContext& folder,
                  std::initializer_list<std::pair<const wchar_t*, gui::DialogResourcePtr>> dialogs) {
  for (const auto& [name, dialog] : dialogs) {
    map.Add(static_cast<std::uint32_t>(dialog->id), name);
    for (const gui::ControlResourcePtr& control : dialog->controls) {
      map.Add(static_cast<std::uint32_t>(control->controlId), L"IDC_" + std::to_wstring(control->controlId),
              static_cast<std::uint32_t>(dialog->id));
    }
    gui::SaveResourceFile(*dialog, std::wstring(name) + L".xml", folder);
  }
}

// The open minimap: the map picture, the mode button (tactical, strategic), the strategic-map and hide
// buttons, and the picture beside them that the status panel overlaps; the collapsed one: a button
// that opens it. The panels take no caption colours, so their buttons show icons.
// Both with their ids entered into the folder's id map.
void WriteMinimapPanels(gui::detail::ResourceIDMap& map, const poly::PolyContext& folder) {
  gui::DialogResourcePtr open = PanelDialog(2, R(0, 0, 232, 176));
  gui::ControlResource* view = new gui::ControlResource();
  view->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
  view->rectangle = R(4, 4, 172, 172);
  view->controlId = 1031;
  open->controls.push_back(gui::ControlResourcePtr(view));
  gui::MultiButtonResource* mode = new gui::MultiButtonResource();
  mode->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
  mode->rectangle = R(176, 4, 232, 22);
  mode->controlId = 1026;
  // Each mode's icon, shown while the map is in it.
  mode->textureName = hud::IconTexture;
  mode->items = {{32006, hud::ButtonCells(hud::TacticalView)}, {32007, hud::ButtonCells(hud::WholeMap)}};
  open->controls.push_back(gui::ControlResourcePtr(mode));
  open->controls.push_back(IconButton(1005, hud::MapScreen, 176, 26));
  open->controls.push_back(IconButton(1017, hud::Hide, 176, 48));
  gui::PictureResource* picture = new gui::PictureResource();
  picture->style = gui::WindowStyle::Child | gui::WindowStyle::Visible | gui::WindowStyle::NoResize;
  picture->rectangle = R(176, 64, 232, 176);
  picture->textureName = L"GUI/mainmenu.dds";
  picture->texCoords = R(0, 8, 64, 56);
  picture->controlId = 1037;
  open->controls.push_back(gui::ControlResourcePtr(picture));
  gui::DialogResourcePtr closed = PanelDialog(5, R(0, 0, 64, 26));
  closed->controls.push_back(IconButton(1025, hud::Open, 4, 4));
  WriteDialogs(map, folder, {{L"IDD_MINIMAP", open}, {L"IDD_MINIMAP_CLOSED", closed}});
}

// The strategic map over the whole screen: the map view in a square on the left; tabs and the close
// and briefing buttons above it; on the right the objective list with its description (objectives
// tab), the unit's name, the seven order buttons and stop (units tab). The briefing button shows only
// while the briefing runs.
gui::DialogResourcePtr StrategicMapDialog(int width, int height) {
  gui::DialogResourcePtr dialog(new gui::DialogResource());
  dialog->id = 12;
  dialog->style = gui::WindowStyle::Popup | gui::WindowStyle::Visible | gui::WindowStyle::NoResize;
  dialog->rectangle = R(0, 0, width, height);
  dialog->textureName = L"GUI/mainmenu.dds";
  dialog->texCoords = R(0, 8, 64, 56);
  const int side = height - 64;
  const int right = 16 + side + 16;
  const auto add = [&dialog](gui::ControlResource* control, std::int32_t id, const gui::Rect& rect, bool visible) {
    control->controlId = id;
    control->style = gui::WindowStyle::Child | (visible ? gui::WindowStyle::Visible : 0u);
    control->rectangle = rect;
    dialog->controls.push_back(gui::ControlResourcePtr(control));
    return control;
  };
  const auto label = [&add](std::int32_t id, const gui::Rect& rect) {
    auto* text = static_cast<gui::LabelResource*>(add(new gui::LabelResource(), id, rect, true));
    text->style |= gui::WindowStyle::AlignLeft;
    text->color = render::ColorValue(1.0f, 1.0f, 1.0f, 1.0f);
    return text;
  };
  add(new gui::ControlResource(), 1071, R(16, 48, 16 + side, 48 + side), true);
  // "Objectives" is wider than a small button: it would run over the units tab beside it.
  dialog->controls.push_back(PanelButton(1052, L"Objectives", 16, 16, 84));
  dialog->controls.push_back(PanelButton(1054, L"Units", 104, 16));
  dialog->controls.push_back(PanelButton(1070, L"Close", width - 72, 16));
  gui::ControlResourcePtr start = PanelButton(1112, L"Start", width - 72, 16);
  start->style &= ~gui::WindowStyle::Visible;
  dialog->controls.push_back(start);
  label(1072, R(right, 16, width - 80, 32))->caption = L"Strategic map";
  label(1073, R(right, 48, width - 16, 64));
  label(1069, R(right, 72, width - 16, 88));
  dialog->controls.push_back(PanelButton(1110, L"Briefing", right, 96));
  dialog->controls.push_back(MenuPicture(1111, R(right, 120, width - 16, 136)));
  dialog->controls.push_back(MenuPicture(1074, R(right, 120, width - 16, 136)));
  auto* list = static_cast<gui::ListBoxResource*>(add(new gui::ListBoxResource(), 1087, R(right, 144, width - 32, height - 16), true));
  // On the panel's dark band: the list draws its items over its own texture.
  list->textureName = L"GUI/mainmenu.dds";
  list->coords = R(0, 8, 64, 56);
  list->fontName = L"Default";
  list->scroll.fontName = L"Default";
  list->scrollH.fontName = L"Default";
  TakeScrollBarLook(list->scroll, false);
  TakeScrollBarLook(list->scrollH, true);
  list->textColor = render::ColorValue(0.8f, 0.8f, 0.8f, 1.0f);
  list->selectionColor = render::ColorValue(0.3f, 1.0f, 0.4f, 1.0f);
  list->focusColor = render::ColorValue(1.0f, 0.3f, 0.2f, 1.0f);
  list->selectTextColor = render::ColorValue(1.0f, 1.0f, 1.0f, 1.0f);
  // The chosen objective's description, drawn on the list's dark band in its place.
  gui::LabelResource* description = label(1088, R(right, 144, width - 32, height - 16));
  description->fontName = L"Default";
  description->textureName = L"GUI/mainmenu.dds";
  description->texCoords = R(0, 8, 64, 56);
  TakeScrollBarLook(*static_cast<gui::ScrollBarResource*>(
                        add(new gui::ScrollBarResource(), 1089, R(width - 28, 144, width - 16, height - 16), true)),
                    false);
  // The order buttons 1 to 7 and stop: move, attack, then those no unit of the game takes (assault,
  // fire at a place, turn), unload, deploy. The dialog enables those the chosen unit can give.
  const std::pair<std::int32_t, const wchar_t*> orders[] = {
      {1066, L"Move"}, {1067, L"Attack"}, {1068, L"Assault"}, {1065, L"Fire at"},
      {1076, L"Turn"}, {1085, L"Unload"}, {1086, L"Deploy"},  {1064, L"Stop"}};
  int i = 0;
  for (const auto& [id, caption] : orders) {
    dialog->controls.push_back(PanelButton(id, caption, right + 60 * (i % 4), 144 + 21 * (i / 4)));
    ++i;
  }
  TakeScrollBarLook(*static_cast<gui::ScrollBarResource*>(add(new gui::ScrollBarResource(), 1075, R(right, 196, width - 16, 208), true)),
                    true);
  return dialog;
}

// The strategic map's dialog with its ids entered into the folder's id map.
void WriteStrategicMap(gui::detail::ResourceIDMap& map, const poly::PolyContext& folder, int width, int height) {
  WriteDialogs(map, folder, {{L"IDD_STRATEGICMAP", StrategicMapDialog(width, height)}});
}

// The main menu's modal screens: the mission result (6), one button per outcome, and the farewell
// (15), a line and its close button; both with their ids entered into the folder's id map.
void WriteMenuScreens(gui::detail::ResourceIDMap& map, const poly::PolyContext& folder) {
  const auto screen = [](std::int32_t id, int width, int height) {
    gui::DialogResourcePtr dialog = PanelDialog(id, R(0, 0, width, height));
    dialog->style = gui::WindowStyle::Popup | gui::WindowStyle::Visible | gui::WindowStyle::NoResize |
                    gui::WindowStyle::PlacementCenter;
    return dialog;
  };
  gui::DialogResourcePtr result = screen(6, 224, 64);
  result->controls.push_back(MenuButton(1029, L"Victory", 16, 16));
  result->controls.push_back(MenuButton(1030, L"Defeat", 16, 16));
  gui::DialogResourcePtr farewell = screen(15, 320, 96);
  gui::LabelResource* line = new gui::LabelResource();
  line->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
  line->rectangle = R(8, 12, 312, 30);
  line->controlId = 1127;
  line->caption = L"Thank you for playing";
  line->color = render::ColorValue(1.0f, 1.0f, 1.0f, 1.0f);
  farewell->controls.push_back(gui::ControlResourcePtr(line));
  farewell->controls.push_back(MenuButton(1128, L"Close", 64, 48));
  WriteDialogs(map, folder, {{L"IDD_RESULT", result}, {L"IDD_STRANGER", farewell}});
}

// An uncompressed 32-bit TGA, top row first, of one colour with a lighter frame.
std::vector<std::uint8_t> TgaPicture(int width, int height, std::uint32_t argb) {
  std::vector<std::uint8_t> bytes(18, 0);
  bytes[2] = 2;  // true colour, uncompressed
  bytes[12] = static_cast<std::uint8_t>(width & 0xFF);
  bytes[13] = static_cast<std::uint8_t>(width >> 8);
  bytes[14] = static_cast<std::uint8_t>(height & 0xFF);
  bytes[15] = static_cast<std::uint8_t>(height >> 8);
  bytes[16] = 32;
  bytes[17] = 0x28;  // 8 alpha bits, top-left origin
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      const std::uint32_t texel = frame ? (argb | 0x00404040u) : argb;
      for (int shift : {0, 8, 16, 24}) bytes.push_back(static_cast<std::uint8_t>(texel >> shift));  // B, G, R, A
    }
  }
  return bytes;
}

// The loading screen's pictures under "GUI/Loaders/": six backgrounds it cross-fades through (each a
// gradient of its own hue), the "loading" label and the bar's fill and back.
void WriteLoaderPictures(const Output& output) {
  const std::filesystem::path folder = output.Root() / "Media/GUI/Loaders";
  std::filesystem::create_directories(folder);
  const auto write = [&folder](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  constexpr int Width = 256;
  constexpr int Height = 192;
  const std::uint8_t hues[6][3] = {{90, 60, 30}, {40, 70, 40}, {40, 50, 90}, {80, 40, 70}, {90, 80, 40}, {50, 50, 50}};
  for (int picture = 0; picture < 6; ++picture) {
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(Width) * Height * 3);
    for (int y = 0; y < Height; ++y) {
      for (int x = 0; x < Width; ++x) {
        for (int c = 0; c < 3; ++c) {
          texels[(static_cast<std::size_t>(y) * Width + x) * 3 + c] =
              static_cast<std::uint8_t>(hues[picture][c] + (y * 100) / Height + (x * 40) / Width);
        }
      }
    }
    std::vector<std::uint8_t> bytes;
    if (!image::stb::WriteJpg(bytes, Width, Height, 3, texels.data(), 90)) {
      throw SampleDataError("GUI/Loaders/z_" + std::to_string(picture) + ".jpg cannot be written");
    }
    write("z_" + std::to_string(picture) + ".jpg", bytes);
  }
  write("loading.tga", TgaPicture(187, 18, 0xFF806020u));
  write("progresbar.tga", TgaPicture(168, 20, 0xFF30A040u));
  write("progresbar_back.tga", TgaPicture(168, 20, 0xFF202020u));
}

void WriteMenuFolder(const std::wstring& folderName, int width, int height) {
  const poly::PolyContext folder = poly::PolyContext().GetSubContext(L"GUI/" + folderName, true);
  gui::detail::ResourceIDMap map;
  map.Add(1, L"IDD_MAINMENU");
  AddProfileDialogs(map, folder);
  WriteStrategicMap(map, folder, width, height);
  const gui::DialogResourcePtr menu = MainMenu(width, height);
  for (const gui::ControlResourcePtr& control : menu->controls) {
    map.Add(static_cast<std::uint32_t>(control->controlId), L"IDC_" + std::to_wstring(control->controlId), 1);
  }
  const std::pair<const wchar_t*, gui::DialogResourcePtr> panels[] = {
      {L"IDD_STATISTIC", StatusPanel()}, {L"IDD_BUTTONS", OrderPanel()}, {L"IDD_BUTTONS_CLOSED", ClosedOrderPanel()}};
  for (const auto& [name, panel] : panels) {
    map.Add(static_cast<std::uint32_t>(panel->id), name);
    for (const gui::ControlResourcePtr& control : panel->controls) {
      map.Add(static_cast<std::uint32_t>(control->controlId), L"IDC_" + std::to_wstring(control->controlId),
              static_cast<std::uint32_t>(panel->id));
    }
  }
  WriteMinimapPanels(map, folder);
  WriteMenuScreens(map, folder);
  gui::SaveIdMapFile(map, L"IDmap.xml", folder);
  gui::SaveResourceFile(*menu, L"IDD_MAINMENU.xml", folder);
  for (const auto& [name, panel] : panels) gui::SaveResourceFile(*panel, std::wstring(name) + L".xml", folder);

  // Read back as the game reads them.
  gui::ResourceManager& manager = gui::ResourceManager::Instance();
  if (manager.Initialize(L"IDmap.xml", folder) != 1) {
    throw SampleDataError("GUI/" + std::string(folderName.begin(), folderName.end()) + " has no dialog 1");
  }
  const auto* read = dynamic_cast<const gui::DialogResource*>(manager.Find(1));
  if (read == nullptr || read->controls.size() != menu->controls.size() || read->rectangle != menu->rectangle ||
      manager.Find(1109) == nullptr || manager.Find(3) == nullptr || manager.Find(4) == nullptr ||
      manager.Find(8) == nullptr) {
    throw SampleDataError("GUI/" + std::string(folderName.begin(), folderName.end()) + " reads back wrong");
  }
  manager.Reset();
}

void WriteGuiResources(const Output& output) {
  output.Mount(L"GUI/", "Media/GUI");
  const image::Image texture = MenuTexture();
  std::vector<std::uint8_t> bytes;
  if (!image::WriteDds(texture, bytes)) throw SampleDataError("GUI/mainmenu.dds cannot be written as DDS");
  std::ofstream(output.Root() / "Media/GUI/mainmenu.dds", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  WriteMinimapMarkers(output);
  hud::WriteIcons(output.Root() / "Media/GUI/hud_icons.dds");
  WriteMenuFolder(L"mainMenu", 1024, 768);
  WriteMenuFolder(L"mainMenu_1280", 1280, 1024);
  WriteLoaderPictures(output);
}

}  // namespace

SAMPLEDATA_GENERATOR("gui-resources", WriteGuiResources);

}  // namespace sampledata
