#include "Engine/d3dRenderer/CursorSet.h"

#include "Engine/render/Effect.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"

#include <cmath>
#include <cstring>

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

int CursorFrameAt(const CursorDesc& d, float elapsed, int frames) {
  if (frames <= 0 || !(d.AnimationSpeed > 0.0f)) return 0;
  float e = elapsed;
  if (d.LoopAnimation) {
    const float period = d.AnimationPeriod > 0.0f ? d.AnimationPeriod : static_cast<float>(frames) * d.AnimationSpeed;
    if (e > period) {
      e = std::fmod(e, period);
      if (e == 0.0f) e = period;
    }
  }
  const float k = e / d.AnimationSpeed;
  if (!(k > 0.0f)) return 0;
  if (k >= static_cast<float>(frames - 1)) return frames - 1;
  return static_cast<int>(k);
}

d3dCursor::d3dCursor(const CursorDesc& description) : d3dBaseCursor(description) {}

void d3dCursor::ReleaseSurfaces() { texture_.reset(); }

void d3dCursor::CreateSurfaces() {
  texture_.reset();
  if (Texture.empty()) return;
  texture_ = new render::Texture(Texture);
  if (!texture_->GetImpl()) debug::LogFormat(common::format(L"Can't load cursor: %s (Unknown error)") % Texture);
}

TexturePtr d3dCursor::GetFrame(math::vec4& textureRect, float) {
  textureRect = math::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  return texture_;
}

d3dAnimatedCursor::d3dAnimatedCursor(const CursorDesc& description) : d3dBaseCursor(description) {}

void d3dAnimatedCursor::ReleaseSurfaces() {
  texture_.reset();
  frames_.clear();
}

void d3dAnimatedCursor::CreateSurfaces() {
  ReleaseSurfaces();
  if (!Texture.empty()) texture_ = new render::Texture(Texture);
  TextureDesc desc;
  if (!texture_ || !texture_->GetImpl()) {
    debug::LogFormat(common::format(L"can't open animated cursor texture %s") % Texture);
    frames_.emplace_back(0.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  texture_->GetImpl()->GetDesc(desc);
  const float w = static_cast<float>(desc.Width);
  const float h = static_cast<float>(desc.Height);
  if (Size > 0) {
    const int rows = desc.Height / Size;
    const int columns = desc.Width / Size;
    for (int row = 0; row < rows && static_cast<int>(frames_.size()) < AnimationFrames; ++row) {
      for (int column = 0; column < columns && static_cast<int>(frames_.size()) < AnimationFrames; ++column) {
        const float left = static_cast<float>(column * Size);
        const float top = static_cast<float>(row * Size);
        frames_.emplace_back(left / w + 0.5f / w, top / h + 0.5f / h, (left + Size) / w + 0.5f / w,
                             (top + Size) / h + 0.5f / h);
      }
    }
  }
  if (frames_.empty()) frames_.emplace_back(0.0f, 0.0f, 0.0f, 0.0f);
}

void d3dAnimatedCursor::Apply(float time) {
  start_ = time;
  current_ = 0;
}

void d3dAnimatedCursor::Update(float time) {
  current_ = CursorFrameAt(*this, time - start_, static_cast<int>(frames_.size()));
}

TexturePtr d3dAnimatedCursor::GetFrame(math::vec4& textureRect, float elapsed) {
  if (frames_.empty()) {
    textureRect = math::vec4(0.0f, 0.0f, 0.0f, 0.0f);
    return texture_;
  }
  textureRect = frames_[static_cast<std::size_t>(CursorFrameAt(*this, elapsed, static_cast<int>(frames_.size())))];
  return texture_;
}

std::unique_ptr<d3dBaseCursor> MakeCursor(const CursorDesc& description) {
  if (description.AnimationFrames < 2) return std::make_unique<d3dCursor>(description);
  return std::make_unique<d3dAnimatedCursor>(description);
}

d3dSoftwareCursorEffect::d3dSoftwareCursorEffect(EffectImplPtr impl)
    : BasicEffect(std::move(impl)),
      TLHelper(Impl()),
      position_(Impl().GetParameter("vPosition")),
      texCoords_(Impl().GetParameter("vTexCoords")),
      texture_(Impl().GetParameter("tTexture")) {}

int d3dSoftwareCursorEffect::Begin() {
  Impl().SetTechnique(0);
  const int passes = Impl().Begin();
  SetTLParams(Impl());
  return passes;
}

d3dSoftwareCursorInstance::d3dSoftwareCursorInstance()
    : EffectInstance(GetSharedEffect<d3dSoftwareCursorEffect>()) {}

void d3dSoftwareCursorInstance::Apply() {
  auto& effect = static_cast<d3dSoftwareCursorEffect&>(Effect());
  effect.Impl().SetVector(effect.PositionParameter(), Quad);
  effect.SetTexture(effect.TextureParameter(), Texture);
  effect.Impl().SetVector(effect.TexCoordsParameter(), TexCoords);
}

CursorSet::CursorSet() : quad_(0x002 | 0x100, geometry::TriangleList, 4, 6) {
  struct QuadVertex {
    float x, y, z, u, v;
  };
  static_assert(sizeof(QuadVertex) == 20, "position and one texture set");
  const QuadVertex corners[4] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
  for (int i = 0; i < 4; ++i) std::memcpy(quad_.vertices.VertexAt(i), &corners[i], sizeof(QuadVertex));
  quad_.indices.indices = {0, 1, 2, 2, 3, 0};
  quad_.UpdateDrawRange();
}

d3dSoftwareCursorInstance& CursorSet::SoftwareInstance() {
  if (!softwareInstance_) softwareInstance_ = std::make_unique<d3dSoftwareCursorInstance>();
  return *softwareInstance_;
}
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
