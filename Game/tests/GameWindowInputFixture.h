#pragma once
// The game screen on the null renderer (an 800 x 600 view) over a small generated mission, with the
// camera looking at the player's units and the screen as the mouse-over window: what the tests of
// the player's input, the selection frame and the overlays share.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/render/RenderWindow.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/SystemCursors.h"
#include "Game/Application/GameApplication.h"
#include "Game/Hud/GameWindow.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GeneratedMission.h"
#include "Gui/GuiBuffer.h"
#include "Gui/WindowManager.h"
#include "Platform/Window/CursorFile.h"
#include "Scripts/EventTable.h"

namespace gametest {

class GameWindowInputTest : public ::testing::Test {
 protected:
  static constexpr int Width = 800;
  static constexpr int Height = 600;

  GameWindowInputTest() {
    renderer = render::CreateRenderer(render::Renderer::NullKind);
    renderer->InitRenderer(renderWindow, render::ViewParams(Width, Height, 2, 1, 1, 1, 42, 0));
    gui::WindowManager::Instance().Reset();
    scripts::EventTable::Instance().ClearAll();
    GameWindow::ResetFrameTimes();
    GameWindow::ResetEdgeScroll();
    GameApplication::Instance().SetClientRect(gui::Rect{0, 0, Width, Height});
    Game& game = Game::Instance();
    game.RegisterMapView();
    game.ResetCamera(true);
    game.GetCamera().SetViewport(renderer->GetViewport());
    mission.Start();
    // The enemies stand in plain sight.
    for (const objects::GameObjectPtr& unit : mission.enemy) unit->SetFlags(objects::flags::Visible, true);
    LoadCursors();
    gui::WindowManager::Instance().GetBufferPool().CreateEffects();
    window = std::make_unique<GameWindow>(GameApplication::Instance());
    gui::WindowManager::Instance().SetMouseOverWindow(window.get());
    LookAt(mission.own[1]);
  }
  ~GameWindowInputTest() override {
    window.reset();
    gui::WindowManager::Instance().GetBufferPool().Release();
    scripts::EventTable::Instance().ClearAll();
    gui::WindowManager::Instance().Reset();
    GameWindow::ResetEdgeScroll();
    render::DestroyRenderer();
  }

  // One small cursor under every id the game window uses, so that the current id can be read back.
  void LoadCursors() {
    platform::CursorImage image;
    image.width = image.height = 2;
    image.argb.assign(4, 0xffffffffu);
    const std::vector<std::uint8_t> bytes = platform::WriteCurFile(image);
    // A file of this process's own: test processes run side by side and would read each other's
    // half-written file.
    const std::string path = ::testing::TempDir() + "game_window_cursor_" + std::to_string(::getpid()) + ".cur";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    for (int id = 0; id <= GameWindow::CursorHealthRepair; ++id) {
      renderer->GetSystemCursors().LoadCursor(id, std::wstring(path.begin(), path.end()));
    }
    std::remove(path.c_str());
  }
  static math::vec3 PositionOf(const objects::GameObjectPtr& object) { return object->CurrentState().GetPosition(); }
  // The camera centred on the object, its frame applied.
  void LookAt(const objects::GameObjectPtr& object) {
    Game& game = Game::Instance();
    game.LookAt(PositionOf(object));
    game.GetCamera().UpdateFrustum();
    renderer->SetCamera(&game.GetCamera());
  }
  // Where the world point shows on the screen.
  gui::Point ScreenOf(const math::vec3& point) {
    math::vec3 screen = point;
    renderer->SetCamera(&Game::Instance().GetCamera());
    renderer->ProjectToScreen(screen);
    return gui::Point{static_cast<int>(screen.x), static_cast<int>(screen.y)};
  }
  gui::Point ScreenOf(const objects::GameObjectPtr& object) {
    return ScreenOf(PositionOf(object) + math::vec3(0.0f, 0.5f, 0.0f));
  }
  // The mouse to the point and the cursor point refreshed.
  void MouseTo(const gui::Point& point) {
    window->SetMousePosition(point);
    window->UpdateCursorPoint();
  }
  void Select(std::initializer_list<objects::GameObjectPtr> objects) {
    map::GameMap::Instance().SetSelection(std::vector<objects::GameObjectPtr>(objects));
  }
  const std::vector<objects::GameObjectPtr>& Selection() { return map::GameMap::Instance().GetSelection(); }
  int Cursor() { return renderer->GetSystemCursors().GetCurrent(); }
  // The actions left after the window took its own. Each was read with the pointer where the mouse
  // is (the window stands at the screen's origin).
  std::vector<std::int16_t> Feed(std::initializer_list<std::int16_t> ids) {
    input::GameActions actions;
    for (std::int16_t id : ids) {
      input::GameAction action;
      action.ID = id;
      action.MPosX = window->GetMousePosition().x;
      action.MPosY = window->GetMousePosition().y;
      actions.push_back(action);
    }
    window->OnGameActions(actions);
    std::vector<std::int16_t> left;
    for (const input::GameAction& action : actions) left.push_back(action.ID);
    return left;
  }

  // A rectangle of the GUI's draw buffers: a filled one or an outline.
  struct Drawn {
    float Left, Top, Right, Bottom;
    std::uint32_t Colour;
    bool Outline;
  };
  // What the GUI's colour buffers hold, fills and outlines each in the order they were drawn.
  static std::vector<Drawn> PoolRects() {
    std::vector<Drawn> rects;
    for (const auto& buffer : gui::WindowManager::Instance().GetBufferPool().GetColorSet().GetBuffers()) {
      if (buffer->GetInstance() == nullptr || buffer->GetVertexCount() == 0) continue;
      const bool outline = buffer->GetPrimitiveType() == geometry::LineList;
      const auto* v = reinterpret_cast<const gui::ColorVertex*>(buffer->LockVertices());
      for (int i = 0; i + 3 < buffer->GetVertexCount(); i += 4) {
        rects.push_back({v[i].x, v[i].y, v[i + 2].x, v[i + 2].y, v[i].color, outline});
      }
    }
    return rects;
  }
  static std::vector<Drawn> Only(const std::vector<Drawn>& rects, bool outline) {
    std::vector<Drawn> out;
    for (const Drawn& rect : rects) {
      if (rect.Outline == outline) out.push_back(rect);
    }
    return out;
  }

  GeneratedMission mission{3};
  render::RenderWindow renderWindow;
  render::Renderer* renderer = nullptr;
  std::unique_ptr<GameWindow> window;
};

}  // namespace gametest
