#include "Engine/d3dRenderer/CursorSet.h"

#include "Engine/render/Effect.h"
#include "Engine/render/Texture.h"

namespace render {
namespace d3dRender {

d3dBaseCursor::~d3dBaseCursor() = default;
void d3dBaseCursor::ReleaseSurfaces() {}
void d3dBaseCursor::CreateSurfaces() {}
void d3dBaseCursor::Apply(float) {}
void d3dBaseCursor::Update(float) {}

TexturePtr d3dBaseCursor::GetFrame(math::vec4& textureRect, float) {
  textureRect = math::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  return TexturePtr();
}

CursorSet::CursorSet() = default;
CursorSet::~CursorSet() { Clear(); }

bool CursorSet::Add(int id, std::unique_ptr<d3dBaseCursor> cursor, bool makeSurfaces) {
  if (!cursor || cursors_.count(id) != 0) return false;
  if (makeSurfaces) cursor->CreateSurfaces();
  cursors_.emplace(id, std::move(cursor));
  return true;
}

bool CursorSet::Remove(int id) {
  auto it = cursors_.find(id);
  if (it == cursors_.end()) return false;
  if (currentId_ == id) currentId_ = -1;
  cursors_.erase(it);
  return true;
}

d3dBaseCursor* CursorSet::Find(int id) const {
  auto it = cursors_.find(id);
  return it == cursors_.end() ? nullptr : it->second.get();
}

int CursorSet::Select(int id, float time) {
  const int previous = currentId_;
  if (id == -1 || cursors_.count(id) != 0) currentId_ = id;
  if (d3dBaseCursor* current = Find(currentId_)) current->Apply(time);
  return previous;
}

void CursorSet::ReleaseDeviceObjects() {
  softwareInstance_.reset();
  for (auto& entry : cursors_) entry.second->ReleaseSurfaces();
}

void CursorSet::RestoreDeviceObjects(float time) {
  for (auto& entry : cursors_) entry.second->CreateSurfaces();
  if (d3dBaseCursor* current = Find(currentId_)) current->Apply(time);
}

void CursorSet::Clear() {
  softwareInstance_.reset();
  cursors_.clear();
  currentId_ = -1;
}

}  // namespace d3dRender
}  // namespace render
