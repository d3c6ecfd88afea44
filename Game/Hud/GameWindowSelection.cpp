// The game window's side of the rubber band (SelectionFrame): the drag begun, followed and ended.
#include <algorithm>

#include "Game/Hud/GameWindow.h"
#include "Game/Session/Game.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Gui/WindowManager.h"

// Starts a drag at the current mouse position and hands the frame the selection as it stands.
// Locked input starts nothing.
void GameWindow::BeginFrameSelection(bool add) {
  if (inputLocked_) return;
  // The other window is told it lost the capture.
  SetCapture();
  selectionFrame_.Begin(mousePosition_.x, mousePosition_.y, add, map::GameMap::Instance().GetSelection());
}

// Runs again on each call during a drag and selects afresh from the whole frame. A frame below
// MinimumSpan leaves the selection untouched.
void GameWindow::UpdateFrameSelection() {
  if (inputLocked_ || !selectionFrame_.IsDragging()) return;
  SelectionFrame& frame = selectionFrame_;
  frame.SetSecondCorner(mousePosition_.x, mousePosition_.y);
  if (!frame.Spans(SelectionFrame::MinimumSpan)) return;

  // The drag may run in any direction, so the corners are sorted first: from (300, 200) to (100,
  // 50) gives left 100, right 300, top 50, bottom 200.
  const int left = std::min(frame.x1, frame.x2);
  const int right = std::max(frame.x1, frame.x2);
  const int top = std::min(frame.y1, frame.y2);
  const int bottom = std::max(frame.y1, frame.y2);
  const gui::Point corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  math::vec3 directions[4];
  for (int i = 0; i < 4; ++i) directions[i] = ScreenToWorldRay(corners[i]).direction;
  const map::MapCamera& camera = Game::Instance().GetCamera();
  frame.frustum.SetFromRect(camera.eye, directions, camera.zNear, camera.zFar);

  map::GameMap& map = map::GameMap::Instance();
  std::vector<objects::GameObjectPtr> found;
  map.CollectObjectsInFrustum(frame.frustum, objects::KindUnit, objects::KindHouse, found);
  const objects::PlayerPtr player = managers::ObjectManager::Instance().GetCurrentPlayer();
  // Without a current player the id is 0, so only objects whose owner id is 0 pass the filter
  // below.
  const std::int32_t playerId = player ? player->Id : 0;
  found.erase(std::remove_if(found.begin(), found.end(),
                             [playerId](const objects::GameObjectPtr& object) {
                               return object->GetOwnerId() != playerId || !IsSelectable(*object);
                             }),
              found.end());
  if (frame.add) {
    map.AddToSelection(found);
  } else {
    map.SetSelection(found);
  }
  SelectionChanged();
}

// Ends a running drag without looking at inputLocked_, so a lock cannot leave the frame open once
// the capture is gone.
void GameWindow::OnCaptureLost() {
  gui::Window::OnCaptureLost();
  if (!selectionFrame_.IsDragging()) return;
  selectionFrame_.Reset();
  SelectionChanged();
}

void GameWindow::EndMouseDrag() {
  if (inputLocked_) return;
  // The frame is reset before the capture is released, so an OnCaptureLost raised by the release
  // finds no drag to end.
  selectionFrame_.Reset();
  // The manager finds the mouse-over window again at the last mouse point.
  ReleaseCapture();
  SelectionChanged();
}

// Puts back the frame's startSelection if the drag had reached MinimumSpan. A smaller drag has
// only its frame reset.
void GameWindow::FinishFrameSelection() {
  SelectionFrame& frame = selectionFrame_;
  if (frame.IsDragging() && frame.Spans(SelectionFrame::MinimumSpan)) {
    map::GameMap& map = map::GameMap::Instance();
    map.SetSelectedFlags(false);
    map.ClearSelection();
    map.SetSelection(frame.startSelection);
    SelectionChanged();
  }
  frame.Reset();
}
