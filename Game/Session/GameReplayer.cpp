/*
 * Keeps two time-stamped lists, input actions and camera keys, and plays them back through one
 * forward-moving cursor each. Recording only appends, so the lists stand in the order of the
 * calls, and playback relies on their times not going down. The caller passes in the current time
 * on every call, as no clock is read here. Playback starts by rewinding both cursors, which a load
 * does by itself.
 */
#include "Game/Session/GameReplayer.h"

#include <cmath>

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/vector.hpp>

#include "Engine/render/Camera.h"
#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/BinaryIArchive.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/math/MathArchive.h"
#include "Foundation/math/Scalar.h"

namespace boost::serialization {

// The order of the fields is the file format: a boost binary archive stores the values without
// their names, so moving, adding or dropping a line makes existing replays unreadable.
template <class Archive>
void serialize(Archive& archive, input::GameAction& action, unsigned /*version*/) {
  archive& make_nvp("ID", action.ID);
  archive& make_nvp("GeneratedActionID", action.GeneratedActionID);
  archive& make_nvp("AxisX", action.AxisX);
  archive& make_nvp("AxisY", action.AxisY);
  archive& make_nvp("AxisZ", action.AxisZ);
  archive& make_nvp("MPosX", action.MPosX);
  archive& make_nvp("MPosY", action.MPosY);
  archive& make_nvp("AxisLX", action.AxisLX);
  archive& make_nvp("AxisLY", action.AxisLY);
  archive& make_nvp("AxisRX", action.AxisRX);
  archive& make_nvp("AxisRY", action.AxisRY);
  archive& make_nvp("Key", action.Key);
  archive& make_nvp("Flags", action.Flags);
}

template <class Archive>
void serialize(Archive& archive, GameReplayer::StoredAction& stored, unsigned /*version*/) {
  archive& make_nvp("Time", stored.Time);
  archive& make_nvp("Elapsed", stored.Elapsed);
  archive& make_nvp("Action", stored.Action);
}

template <class Archive>
void serialize(Archive& archive, GameReplayer::CameraPos& key, unsigned /*version*/) {
  archive& make_nvp("Time", key.Time);
  archive& make_nvp("Eye", key.Eye);
  archive& make_nvp("Dir", key.Dir);
  archive& make_nvp("Up", key.Up);
  archive& make_nvp("LookAt", key.LookAt);
}

}  // namespace boost::serialization

namespace {

math::vec3 Mix(const math::vec3& a, const math::vec3& b, float u) { return a + (b - a) * u; }

bool Near(const math::vec3& a, const math::vec3& b) {
  return math::Equals(a.x, b.x) && math::Equals(a.y, b.y) && math::Equals(a.z, b.z);
}

}  // namespace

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

// Without a camera the key is still stored, its eye, direction and up left at their defaults.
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

// Hands out at most one action a call, so a caller drains a frame by calling until false. With
// actions at 1.0 and 1.5 and the time at 1.5, two calls return true and the third sets the end
// flag.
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

bool GameReplayer::InterpolateCamera(render::Camera* camera, math::vec3& lookAt, float time) {
  if (camera == nullptr || cameraIndex_ >= cameraKeys_.size()) return false;
  // Stops at the first key not earlier than the time. With keys at 2.0 and 4.0 and the time at 3.0
  // the index becomes 1 and u is 0.5. The index never steps back, so times must not decrease
  // between calls.
  while (time > cameraKeys_[cameraIndex_].Time) {
    if (++cameraIndex_ >= cameraKeys_.size()) return false;
  }
  // The time has not passed the first key, so there is no earlier key to mix from.
  if (cameraIndex_ == 0) return false;
  const CameraPos& before = cameraKeys_[cameraIndex_ - 1];
  const CameraPos& after = cameraKeys_[cameraIndex_];
  const float span = after.Time - before.Time;
  // Keeps the division below from a span of nearly zero.
  if (std::fabs(span) <= math::Epsilon) return false;
  const float u = (time - before.Time) / span;
  const math::vec3 eye = Mix(before.Eye, after.Eye, u);
  const math::vec3 dir = Mix(before.Dir, after.Dir, u);
  const math::vec3 up = Mix(before.Up, after.Up, u);
  if (Near(camera->eye, eye) && Near(camera->dir, dir) && Near(camera->up, up)) return false;
  lookAt = Mix(before.LookAt, after.LookAt, u);
  camera->SetViewNormalized(eye, dir, up);
  return true;
}

void GameReplayer::Save(const poly::PolyContext& folder, const std::wstring& fileName) const {
  common::BinaryOArchiveFile file(fileName, folder);
  common::SaveItem(file, "Actions", actions_);
  common::SaveItem(file, "Camera", cameraKeys_);
  file.Close();
}

void GameReplayer::Load(const poly::PolyContext& folder, const std::wstring& fileName) {
  std::vector<StoredAction> actions;
  std::vector<CameraPos> keys;
  {
    common::BinaryIArchiveFile file(fileName, folder);
    common::LoadItem(file, "Actions", actions);
    common::LoadItem(file, "Camera", keys);
    file.Close();
  }
  // Taken over only once the whole file was read.
  actions_ = std::move(actions);
  cameraKeys_ = std::move(keys);
  // The old cursors counted in the replaced lists and could lie past the end of the new ones.
  StartPlayback();
}
