// The game window's HUD panels by slot, the strategic map's place in the screen and the HUD refresh
// after each game update. A slot holds its panel when the GUI's resources hold the panel's dialog;
// every operation here passes an empty slot over, so the screen works with any set of panels, none
// included.
#include <algorithm>

#include "Engine/render/Renderer.h"
#include "Engine/sound/SoundManager.h"
#include "Game/Base/Shell.h"
#include "Game/Hud/ButtonsDialog.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Hud/IconPanel.h"
#include "Game/Hud/MinimapDialog.h"
#include "Game/Hud/MissionResultDialog.h"
#include "Game/Hud/StatisticDialog.h"
#include "Game/Maps/StrategicMapDialog.h"
#include "GameComponents/GameMap/GameMap.h"
#include "Gui/Message.h"
#include "Gui/WindowManager.h"
#include "Input/GameAction.h"
#include "Input/KeyCodes.h"
#include "Input/UserInput.h"

namespace {

// Swaps a panel with its closed form: the one in view goes, the other comes; the flag says which one
// shows when the panels come back after a movie.
void SwapPanels(gui::Window* open, gui::Window* closed, bool& openShown, const wchar_t* hideSound,
                const wchar_t* showSound) {
  if (open == nullptr || closed == nullptr) return;
  sound::SoundManager& sound = sound::SoundManager::Instance();
  const bool hide = open->IsVisible();
  sound.PlayInterfaceSound(hide ? hideSound : showSound);
  open->SetVisible(!hide);
  closed->SetVisible(hide);
  openShown = !hide;
}

void PlacePanel(gui::Window* panel, std::int32_t x, std::int32_t y) {
  if (panel != nullptr) panel->SetPosition(0, x, y, gui::WindowPos::KeepSize);
}

}  // namespace

void GameWindow::SetPanel(Panel panel, std::unique_ptr<gui::Window> window) {
  DropPanel(panel);
  panels_[panel] = std::move(window);
  gui::Window* added = panels_[panel].get();
  // A top-level panel (the strategic map) stays on the top level: it shows while this window hides.
  if (added != nullptr && added->IsChild() && added->GetParent() != this) added->SetParent(this, added->GetControlId());
}

namespace {

// A panel made from its dialog resource as a modeless dialog of the game window; none when the GUI
// resources do not have it.
template <class Panel>
std::unique_ptr<Panel> MakePanel(GameWindow* window, bool shown) {
  auto panel = std::make_unique<Panel>(window);
  panel->Show();
  if (!panel->IsCreated()) return nullptr;
  if (!shown) panel->SetVisible(false);
  return panel;
}

}  // namespace

// Every panel, each only when the GUI resources hold its dialog: the statistics panel, the open buttons
// panel and the open minimap shown; the closed forms, the icon panel and the strategic map hidden.
void GameWindow::CreatePanels() {
  minimapShown_ = true;
  buttonsShown_ = true;
  // The strategic map, top-level and hidden: it stands in for this window while it shows.
  SetPanel(PanelStrategicMap, MakePanel<StrategicMap>(this, false));
  SetPanel(PanelStatistics, MakePanel<StatisticDialog>(this, true));
  if (auto buttons = MakePanel<ButtonsDialog>(this, true)) {
    buttons->SetOpen(true);
    SetPanel(PanelButtons, std::move(buttons));
  }
  SetPanel(PanelClosedButtons, MakePanel<ClosedButtonsDialog>(this, false));
  if (auto minimap = MakePanel<MinimapDialog>(this, true)) {
    minimap->SetOpen(true);
    SetPanel(PanelMinimap, std::move(minimap));
  }
  SetPanel(PanelClosedMinimap, MakePanel<ClosedMinimapDialog>(this, false));
  auto icons = std::make_unique<IconPanel>(this);
  icons->Show();
  if (icons->IsActive()) {
    icons->SetVisible(false);
    SetPanel(PanelIcons, std::move(icons));
  }
}

MinimapDialog* GameWindow::GetMinimapPanel() const { return dynamic_cast<MinimapDialog*>(GetPanel(PanelMinimap)); }

IconPanel* GameWindow::GetIconPanel() const { return dynamic_cast<IconPanel*>(GetPanel(PanelIcons)); }

void GameWindow::UpdateIconPanel() {
  IconPanel* icons = GetIconPanel();
  if (icons == nullptr) return;
  const std::vector<objects::GameObjectPtr>& selection = map::GameMap::Instance().GetSelection();
  objects::GameObjectPtr shown;
  if (selection.size() == 1 &&
      (selection[0]->GetKind() == objects::KindUnit || selection[0]->GetKind() == objects::KindHouse)) {
    shown = selection[0];
  }
  const bool any = icons->Update(shown);
  if (icons->IsVisible() != any) icons->SetVisible(any);
}

ButtonsDialog* GameWindow::GetButtonsPanel() const { return dynamic_cast<ButtonsDialog*>(GetPanel(PanelButtons)); }

StatisticDialog* GameWindow::GetStatisticsPanel() const {
  return dynamic_cast<StatisticDialog*>(GetPanel(PanelStatistics));
}

void GameWindow::DestroyPanels() {
  for (Panel panel : {PanelMinimap, PanelClosedMinimap, PanelStatistics, PanelButtons, PanelClosedButtons}) {
    DropPanel(panel);
  }
  resultDialog_.reset();
  DropPanel(PanelIcons);
  DropPanel(PanelStrategicMap);
}

void GameWindow::DropPanel(Panel panel) {
  gui::Window* window = panels_[panel].get();
  if (window == nullptr) return;
  window->SetVisible(false);
  // The window's own Destroy took its child panels down already (the destructor's order); a panel of
  // its own on the top level is taken down here.
  const std::vector<gui::Window*>& children = GetChildren();
  if (window->IsTopLevel() || std::find(children.begin(), children.end(), window) != children.end()) {
    window->Destroy();
  }
  panels_[panel].reset();
}

void GameWindow::ShowPanels(bool show) {
  if (!show) {
    for (Panel panel : {PanelMinimap, PanelClosedMinimap, PanelStatistics, PanelClosedButtons, PanelButtons}) {
      if (panels_[panel] && panels_[panel]->IsVisible()) panels_[panel]->SetVisible(false);
    }
    return;
  }
  if (gui::Window* statistics = GetPanel(PanelStatistics)) statistics->SetVisible(true);
  if (gui::Window* minimap = GetPanel(minimapShown_ ? PanelMinimap : PanelClosedMinimap)) minimap->SetVisible(true);
  if (gui::Window* buttons = GetPanel(buttonsShown_ ? PanelButtons : PanelClosedButtons)) buttons->SetVisible(true);
}

void GameWindow::ToggleMinimap() {
  SwapPanels(GetPanel(PanelMinimap), GetPanel(PanelClosedMinimap), minimapShown_, L"Minimap_Hide", L"Minimap_Show");
  if (MinimapDialog* minimap = GetMinimapPanel()) minimap->SetOpen(minimapShown_);
  if (auto* closed = dynamic_cast<ClosedMinimapDialog*>(GetPanel(PanelClosedMinimap))) closed->SetOpen(!minimapShown_);
}

void GameWindow::ToggleButtonsPanel() {
  SwapPanels(GetPanel(PanelButtons), GetPanel(PanelClosedButtons), buttonsShown_, L"Buttons_Hide", L"Buttons_Show");
}

void GameWindow::PlacePanels() {
  const std::int32_t width = GetRect().Width();
  const std::int32_t height = GetRect().Height();
  auto bottom = [height](const gui::Window* panel) { return height - panel->GetRect().Height(); };
  const gui::Window* minimap = GetPanel(PanelMinimap);
  for (Panel panel : {PanelMinimap, PanelClosedMinimap}) {
    if (gui::Window* window = GetPanel(panel)) PlacePanel(window, 0, bottom(window));
  }
  gui::Window* statistics = GetPanel(PanelStatistics);
  if (statistics != nullptr) {
    // Beside the minimap's map picture; at the corner while there is no minimap.
    const gui::Window* picture = minimap != nullptr ? minimap->FindChild(MinimapPictureId) : nullptr;
    const std::int32_t x = minimap == nullptr ? 0 : minimap->GetRect().Width() - (picture != nullptr ? picture->GetRect().Width() : 0);
    PlacePanel(statistics, x, bottom(statistics));
  }
  for (Panel panel : {PanelButtons, PanelClosedButtons}) {
    if (gui::Window* window = GetPanel(panel)) PlacePanel(window, width - window->GetRect().Width(), bottom(window));
  }
  gui::Window* icons = GetPanel(PanelIcons);
  if (icons != nullptr && minimap != nullptr) {
    const std::int32_t statisticsHeight = statistics != nullptr ? statistics->GetRect().Height() : 0;
    const std::int32_t x = minimap->GetRect().Width() + 5;
    const std::int32_t y = bottom(icons) - statisticsHeight - 5;
    // The icon row keeps its bottom edge there as it is rebuilt.
    if (auto* row = dynamic_cast<IconPanel*>(icons)) {
      row->SetPanelPosition(gui::Point{x, y + icons->GetRect().Height()});
    } else {
      PlacePanel(icons, x, y);
    }
  }
}

StrategicMap* GameWindow::GetStrategicMap() const {
  return dynamic_cast<StrategicMap*>(GetPanel(PanelStrategicMap));
}

bool GameWindow::IsStrategicMapVisible() const {
  const gui::Window* map = GetPanel(PanelStrategicMap);
  return map != nullptr && map->IsVisible();
}

void GameWindow::ShowStrategicMap(int command) {
  gui::Window* map = GetPanel(PanelStrategicMap);
  if (map == nullptr) return;
  render::Renderer* renderer = render::GetRenderer();
  if (command == 2) {
    SetVisible(false);
    if (renderer != nullptr) renderer->SetCursor(0);
    map->SetVisible(true);
  } else if (command == 1) {
    map->SetVisible(false);
    SetVisible(true);
    gui::WindowManager::Instance().Activate(this);
    if (input::UserInput* input = shell_.GetUserInput()) input->Reset();
    MinimapDialog* minimap = GetMinimapPanel();
    if (minimap != nullptr && minimap->IsVisible()) minimap->GetMap().RestartObjectiveBlink();
  }
}

// The briefing is the strategic map's; without it there is nothing to run. Played-back runs and
// bounded runs that step their clocks have no player to end it, so they go without.
bool GameWindow::RunBriefing() {
  StrategicMap* map = GetStrategicMap();
  if (map == nullptr) return true;
  if (shell_.IsUnattended()) return true;
  // Only a quit ends the briefing without its button.
  const bool closed = map->RunBriefing() != gui::ResultCancel;
  gui::WindowManager::Instance().Activate(this);
  return closed;
}

bool GameWindow::PreTranslateMessage(const gui::Message& message) {
  if (message.id != gui::MsgKeyDown) return gui::Window::PreTranslateMessage(message);
  const auto* key = dynamic_cast<const gui::DefKeyData*>(message.data.get());
  if (key == nullptr || key->key != input::KeyTab || (key->flags & static_cast<std::uint32_t>(input::ActionFlagAlt)) != 0) {
    return gui::Window::PreTranslateMessage(message);
  }
  if (GetPanel(PanelStrategicMap) != nullptr && !IsStrategicMapVisible()) ShowStrategicMap(2);
  return true;
}

// The groups and the panels' unit buttons drop their dead only when the map removed objects.
void GameWindow::RefreshGroups() {
  if ((map::GameMap::Instance().GetFlags() & map::GameMap::RemovalsPending) == 0) return;
  if (StrategicMap* strategic = GetStrategicMap()) strategic->PruneUnitButtons();
  for (UnitGroup& group : groups_) PruneGroupMembers(group.Members);
  if (ButtonsDialog* buttons = GetButtonsPanel()) buttons->UpdateButtons();
}

void GameWindow::PruneGroupMembers(std::vector<objects::GameObjectPtr>& members) {
  const auto gone = [](const objects::GameObjectPtr& member) {
    return (member->GetFlags() & (objects::flags::Dying | objects::flags::Dead)) != 0 ||
           (member->GetOptions() & OptionShowsOrders) == 0;
  };
  members.erase(std::remove_if(members.begin(), members.end(), gone), members.end());
}

void GameWindow::PruneSelection() {
  map::GameMap& map = map::GameMap::Instance();
  const std::vector<objects::GameObjectPtr> selection = map.GetSelection();
  for (const objects::GameObjectPtr& object : selection) {
    if (!IsSelectable(*object)) map.SelectObject(object, map::GameMap::SelectRemove);
  }
  ButtonsDialog* buttons = GetButtonsPanel();
  if (map.GetSelection().empty()) {
    // On an empty selection the stop only releases the mode buttons.
    if (buttons != nullptr && !inputLocked_) buttons->StopAll();
    orderMode_ = ModeNone;
  }
  if (buttons != nullptr) buttons->UpdateButtons();
}

void GameWindow::ShowHoverInfo() {
  StatisticDialog* statistics = GetStatisticsPanel();
  if (statistics == nullptr || !IsMouseOver()) return;
  if (underCursor_ && underCursor_->GetId() != 0) {
    statistics->ShowUnit(underCursor_.get());
    hoverInfoCleared_ = false;
  } else if (!hoverInfoCleared_) {
    statistics->ShowUnit(nullptr);
    hoverInfoCleared_ = true;
  }
}

gui::Window* GameWindow::GetToolTipWindow() const {
  StatisticDialog* statistics = GetStatisticsPanel();
  return statistics != nullptr ? statistics->GetToolTipWindow() : nullptr;
}

void GameWindow::RefreshStrategicMap() {
  if (StrategicMap* strategic = GetStrategicMap()) strategic->Refresh();
}
