/*
 * Keeps recorded player actions and camera keys in memory and hands the actions back by time.
 * StartPlayback rewinds to the first action without dropping the recording, whereas Reset discards
 * everything.
 */
#include "Game/GameReplayer.h"

#include "Engine/render/Camera.h"

void GameReplayer::Reset() { *this = GameReplayer(); }

void GameReplayer::StartPlayback() {
  nextAction_ = 0;
  cameraIndex_ = 0;
  end_ = false;
  mode_ = ModePlayback;
}

void GameReplayer::RecordAction(float time, const input::GameAction& action, float elapsed) {
  actions_.push_back(StoredAction{time, elapsed, action});
}

void GameReplayer::RecordCameraKey(const render::Camera* camera, const math::vec3& lookAt, float time) {
  CameraPos key;
  if (camera != nullptr) {
    key.Eye = camera->eye;
    key.Dir = camera->dir;
    key.Up = camera->up;
  }
  key.LookAt = lookAt;
  key.Time = time;
  cameraKeys_.push_back(key);
}

// Hands out at most one action per call, so the caller repeats it until it returns false. With
// actions at 1.0 and 1.5 and a time of 1.2, the first call gives the first action and the second
// returns false. The end is flagged only by a call made after the last action was taken.
bool GameReplayer::NextDueAction(float time, input::GameAction& action, float& elapsed) {
  if (nextAction_ >= actions_.size()) {
    end_ = true;
    return false;
  }
  const StoredAction& next = actions_[nextAction_];
  if (next.Time > time) return false;
  action = next.Action;
  elapsed = next.Elapsed;
  ++nextAction_;
  return true;
}

bool GameReplayer::InterpolateCamera(render::Camera*, math::vec3&, float) { return false; }

void GameReplayer::Save(const poly::PolyContext&, const std::wstring&) const {}

void GameReplayer::Load(const poly::PolyContext& folder, const std::wstring& fileName) {
  folder.OpenStream(fileName);
  nextAction_ = 0;
  cameraIndex_ = 0;
  end_ = false;
  mode_ = ModePlayback;
}
