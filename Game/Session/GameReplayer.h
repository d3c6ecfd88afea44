#pragma once
// The input replay: every input action the application dispatches, with its time, and the camera of
// every frame, recorded in application state 2 and played back in states 4 and 6, where the actions
// are dispatched again at their times, the camera flies along the recorded keys, and the application
// quits once the actions run out.
//
// File: a binary archive holding "Actions" (each "Time", "Elapsed", "Action" with the action's fields
// "ID" to "Flags") and then "Camera" (each "Time", "Eye", "Dir", "Up", "LookAt"). It is outside input:
// read through the checked binary reader, whole, before it replaces anything.
#include <string>
#include <vector>

#include "Foundation/math/Vector.h"
#include "Foundation/poly/PolyContext.h"
#include "Input/GameAction.h"

namespace render {
class Camera;
}

class GameReplayer {
 public:
  enum Mode { ModeIdle = 0, ModePlayback = 1, ModeRecording = 2 };

  struct StoredAction {
    float Time = 0.0f;     // application clock, game seconds, when it was dispatched
    float Elapsed = 0.0f;  // seconds since the dispatch before
    input::GameAction Action;
  };

  struct CameraPos {
    math::vec3 Eye;
    math::vec3 Dir;
    math::vec3 Up;
    math::vec3 LookAt;  // the view's ground point
    float Time = 0.0f;
  };

  // Back to an idle replay without actions or keys.
  void Reset();

  void SetRecording() { mode_ = ModeRecording; }
  // For a replay made in memory: play back what was recorded, from its start.
  void StartPlayback();

  void RecordAction(float time, const input::GameAction& action, float elapsed);
  void RecordCameraKey(const render::Camera* camera, const math::vec3& lookAt, float time);

  // The next action when it is due by the time; once none is left the end flag is set.
  bool NextDueAction(float time, input::GameAction& action, float& elapsed);
  // The camera between the keys around the time, and the look-at point; false when nothing changes:
  // before the second key's time, after the last key, between two keys of one time, or when the
  // camera already stands there.
  bool InterpolateCamera(render::Camera* camera, math::vec3& lookAt, float time);

  void Save(const poly::PolyContext& folder, const std::wstring& fileName) const;
  // Mode 1, from the first action and key. A missing file raises the file system's error, a damaged
  // one common::archive_error naming it; either leaves the replay as it was.
  void Load(const poly::PolyContext& folder, const std::wstring& fileName);

  int GetMode() const { return mode_; }
  bool IsEnd() const { return end_; }
  const std::vector<StoredAction>& GetActions() const { return actions_; }
  const std::vector<CameraPos>& GetCameraKeys() const { return cameraKeys_; }

 private:
  unsigned nextAction_ = 0;
  std::vector<StoredAction> actions_;
  std::vector<CameraPos> cameraKeys_;
  unsigned cameraIndex_ = 0;
  bool end_ = false;
  int mode_ = ModeIdle;
};
