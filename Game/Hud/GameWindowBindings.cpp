// The game screen's input bindings follow the mouse and the activation: its mouse bindings are in the
// user input only while the mouse is over it (so the panels' clicks stay GUI clicks), its keyboard
// table (the profile's scheme) only while it is the active window.
#include <cstddef>

#include "Engine/render/Renderer.h"
#include "Game/Base/GameProfile.h"
#include "Game/Base/Shell.h"
#include "Game/Hud/GameWindow.h"
#include "Gui/WindowManager.h"
#include "Input/Bindings.h"
#include "Input/UserInput.h"

namespace {

void RemoveTable(input::UserInput& input, const input::BindingDef* table, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) input.RemoveBindings(table[i].ActionID);
}

// Taken out first, so that a second activation or hover does not bind every key twice.
void AddTable(input::UserInput& input, const input::BindingDef* table, std::size_t count) {
  RemoveTable(input, table, count);
  input.AddBindings(table, table + count);
}

// Applies the operation to the user input with the keyboard table of the profile's scheme.
void WithKeyTable(Shell& shell, void (*operation)(input::UserInput&, const input::BindingDef*, std::size_t)) {
  input::UserInput* input = shell.GetUserInput();
  if (input == nullptr) return;
  std::size_t count = 0;
  const input::BindingDef* table = input::GameKeyBindings(shell.GetProfile().KeyboardSheme, count);
  operation(*input, table, count);
}

}  // namespace

void GameWindow::OnMouseHover(bool entered) {
  gui::Window::OnMouseHover(entered);
  // A tool tip may have taken the statistics panel's name meanwhile: the next frame over the
  // battlefield shows what is under the cursor (or nothing) there again.
  hoverInfoCleared_ = false;
  input::UserInput* input = shell_.GetUserInput();
  if (entered) {
    if (input != nullptr) AddTable(*input, input::GameMouseBindings, std::size(input::GameMouseBindings));
    return;
  }
  if (input != nullptr) RemoveTable(*input, input::GameMouseBindings, std::size(input::GameMouseBindings));
  if (render::Renderer* renderer = render::GetRenderer()) renderer->SetCursor(0);
  cursorOwner_ = nullptr;
  UpdateCursor();
  moveBlocked_ = false;
}

void GameWindow::OnActivate() {
  gui::Window::OnActivate();
  WithKeyTable(shell_, &AddTable);
}

void GameWindow::OnDeactivate() {
  gui::Window::OnDeactivate();
  WithKeyTable(shell_, &RemoveTable);
}

void GameWindow::OnLButtonDown(const gui::Message&) {
  SetCapture();
  SetFocus();
}

void GameWindow::OnLButtonUp(const gui::Message&) { CancelCapture(); }

void GameWindow::CancelCapture() {
  if (gui::WindowManager::Instance().GetCaptureWindow() == this) ReleaseCapture();
}
