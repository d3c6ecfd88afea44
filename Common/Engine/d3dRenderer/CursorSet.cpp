/*
 * Keeps cursors by id, loads their images into textures and device surfaces, and makes the surface
 * of the selected cursor's current frame the device's cursor. Select and a restore call Apply,
 * which starts an animation at the set's clock time; Update then asks CursorFrameAt which frame is
 * due. The set hands its device pointer to each cursor, and a cursor without one makes no
 * surfaces. The surfaces are in the default pool, so ReleaseDeviceObjects has to run before a
 * device reset and RestoreDeviceObjects after it. GetFrame gives the same frames as texture
 * rectangles, for drawing without the device's cursor.
 */
#include "Engine/d3dRenderer/CursorSet.h"

#include "Engine/render/Effect.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContext.h"
#include "Platform/Image/TextureFiles.h"

#include <algorithm>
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

// Callers take an empty string as failure, so a file of zero bytes is handled like an unreadable
// one, only without a log line.
std::string d3dBaseCursor::ReadImage(const wchar_t* failureFormat, const wchar_t* unknownFormat) const {
  try {
    const poly::PolyBuf bytes = poly::PolyContext().Confined().LoadFile(poly::PolyPath(Texture));
    return std::string(reinterpret_cast<const char*>(bytes.Data()), static_cast<std::size_t>(bytes.Size()));
  } catch (const common::io_error& error) {
    debug::LogFormat(common::format(failureFormat) % Texture % error.message());
  } catch (const std::exception&) {
    debug::LogFormat(common::format(unknownFormat) % Texture);
  }
  return std::string();
}

// Both failures return an empty pointer, and the code in result is all that tells them apart. Size
// has to be positive here: the cast would turn a negative one into a huge side.
gfx::Ptr<gfx::Surface> d3dBaseCursor::MakeSurface(const std::string& image, const gfx::Rect* source,
                                                  gfx::Result& result) const {
  gfx::Ptr<gfx::Surface> surface;
  const std::uint32_t side = static_cast<std::uint32_t>(Size);
  result = device_->CreateOffscreenPlainSurface(side, side, gfx::FormatA8R8G8B8, gfx::PoolDefault, surface.out());
  if (gfx::Failed(result)) return gfx::Ptr<gfx::Surface>();
  result = image::LoadSurfaceFromFileInMemory(surface.get(), nullptr, image.data(), image.size(), source,
                                              image::FilterNone);
  if (gfx::Failed(result)) return gfx::Ptr<gfx::Surface>();
  return surface;
}

// Having no device counts as success, so the animation timing runs without one and logs nothing. A
// negative hot spot is raised to 0, because the cast would turn -1 into 4294967295.
gfx::Result d3dBaseCursor::ApplySurface(gfx::Surface* surface) const {
  if (device_ == nullptr) return gfx::ResultOk;
  return device_->SetCursorProperties(static_cast<std::uint32_t>(std::max(HotSpotX, 0)),
                                      static_cast<std::uint32_t>(std::max(HotSpotY, 0)), surface);
}

// AnimationSpeed is the time one frame stays, in seconds. With 4 looping frames at 0.5 and no
// period set, the period is 2.0; an elapsed time of 2.75 wraps to 0.75, which divided by 0.5 is
// 1.5, so frame 1 shows. The negated comparisons also send NaN to frame 0.
int CursorFrameAt(const CursorDesc& d, float elapsed, int frames) {
  if (frames <= 0 || !(d.AnimationSpeed > 0.0f)) return 0;
  float e = elapsed;
  if (d.LoopAnimation) {
    const float period = d.AnimationPeriod > 0.0f ? d.AnimationPeriod : static_cast<float>(frames) * d.AnimationSpeed;
    if (e > period) {
      e = std::fmod(e, period);
      // An exact multiple of the period counts as its end, not its start. In a 2.0 second loop of
      // 4 frames, 2.0 is not wrapped and 4.0 is turned back into 2.0, so both show frame 3.
      if (e == 0.0f) e = period;
    }
  }
  const float k = e / d.AnimationSpeed;
  if (!(k > 0.0f)) return 0;
  // This is compared as float before the cast, so a very long elapsed time cannot overflow the
  // int. It also holds the last frame when the cursor does not loop, or when its period is longer
  // than its frames need.
  if (k >= static_cast<float>(frames - 1)) return frames - 1;
  return static_cast<int>(k);
}

d3dCursor::d3dCursor(const CursorDesc& description) : d3dBaseCursor(description) {}

void d3dCursor::ReleaseSurfaces() {
  texture_.reset();
  surface_.reset();
}

void d3dCursor::CreateSurfaces() {
  ReleaseSurfaces();
  if (Texture.empty()) return;
  texture_ = new render::Texture(Texture);
  if (!texture_->GetImpl()) debug::LogFormat(common::format(L"Can't load cursor: %s (Unknown error)") % Texture);
  // The texture is made by now, so GetFrame works even where no device surface can be.
  if (device_ == nullptr || Size <= 0) return;
  const std::string image = ReadImage(L"Can't load cursor: %s (%s)", L"Can't load cursor: %s (Unknown error)");
  if (image.empty()) return;
  gfx::Result result = gfx::ResultOk;
  surface_ = MakeSurface(image, nullptr, result);
  if (!surface_) {
    // Whether the surface or its texels failed decides the line.
    gfx::Ptr<gfx::Surface> probe;
    // MakeSurface gives the same empty pointer for both failures, so the creation alone is tried
    // again: if it succeeds now, the loading is taken to have failed. The probe is dropped at the
    // end of the block.
    const bool made = gfx::Succeeded(device_->CreateOffscreenPlainSurface(
        static_cast<std::uint32_t>(Size), static_cast<std::uint32_t>(Size), gfx::FormatA8R8G8B8, gfx::PoolDefault,
        probe.out()));
    debug::LogFormat(common::format(made ? L"can't initialize surface for cursor %s" : L"can't create surface for cursor %s") %
                     Texture);
  }
}

void d3dCursor::Apply(float) { ApplySurface(surface_.get()); }

TexturePtr d3dCursor::GetFrame(math::vec4& textureRect, float) {
  textureRect = math::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  return texture_;
}

d3dAnimatedCursor::d3dAnimatedCursor(const CursorDesc& description) : d3dBaseCursor(description) {}

void d3dAnimatedCursor::ReleaseSurfaces() {
  texture_.reset();
  frames_.clear();
  surfaces_.clear();
}

// frames_ and surfaces_ grow together, so one index serves both. Every way out leaves at least one
// entry, if only an empty rectangle with no surface.
void d3dAnimatedCursor::CreateSurfaces() {
  ReleaseSurfaces();
  if (!Texture.empty()) texture_ = new render::Texture(Texture);
  TextureDesc desc;
  if (!texture_ || !texture_->GetImpl()) {
    debug::LogFormat(common::format(L"can't open animated cursor texture %s") % Texture);
    frames_.emplace_back(0.0f, 0.0f, 0.0f, 0.0f);
    surfaces_.emplace_back();
    return;
  }
  texture_->GetImpl()->GetDesc(desc);
  const float w = static_cast<float>(desc.Width);
  const float h = static_cast<float>(desc.Height);
  std::string image;
  if (device_ != nullptr) {
    image = ReadImage(L"can't load animated cursor %s(%s)", L"can't load animated cursor %s(unknown error)");
    if (image.empty()) {
      frames_.emplace_back(0.0f, 0.0f, 0.0f, 0.0f);
      surfaces_.emplace_back();
      return;
    }
  }
  bool cut = Size > 0;
  // Whole division drops partial cells: an image 100 wide with Size 32 has 3 columns, and its last
  // 4 pixels are not used.
  const int rows = Size > 0 ? desc.Height / Size : 0;
  const int columns = Size > 0 ? desc.Width / Size : 0;
  // The number of frames cut so far is the counter, so cutting stops at AnimationFrames or at the
  // end of the grid, whichever comes first. Asking for 5 frames of a grid with 4 columns takes row
  // 0 and the first cell of row 1.
  for (int row = 0; cut && row < rows && static_cast<int>(frames_.size()) < AnimationFrames; ++row) {
    for (int column = 0; cut && column < columns && static_cast<int>(frames_.size()) < AnimationFrames; ++column) {
      const int left = column * Size;
      const int top = row * Size;
      gfx::Ptr<gfx::Surface> surface;
      if (device_ != nullptr) {
        const gfx::Rect source{left, top, left + Size, top + Size};
        gfx::Result result = gfx::ResultOk;
        surface = MakeSurface(image, &source, result);
        if (!surface) {
          debug::LogFormat(common::format(L"Can't initialize surface for %d frame %s cursor (%x)") %
                           static_cast<int>(frames_.size()) % Texture % static_cast<std::uint32_t>(result));
          // The break leaves only the inner loop; clearing cut ends the outer one too. Frames
          // already cut stay, so the animation is shorter, not lost.
          cut = false;
          break;
        }
      }
      const float l = static_cast<float>(left), t = static_cast<float>(top), s = static_cast<float>(Size);
      // Both edges move by the same half texel, so the rectangle stays Size texels wide. For
      // column 1 of a 64 wide image with Size 32, left is 0.5 + 0.0078125 and right is 1.0 +
      // 0.0078125.
      frames_.emplace_back(l / w + 0.5f / w, t / h + 0.5f / h, (l + s) / w + 0.5f / w, (t + s) / h + 0.5f / h);
      surfaces_.push_back(std::move(surface));
    }
  }
  // This is reached with a Size of 0 or less, an image smaller than one cell, or a failure on the
  // first frame's surface.
  if (frames_.empty()) {
    frames_.emplace_back(0.0f, 0.0f, 0.0f, 0.0f);
    surfaces_.emplace_back();
  }
}

void d3dAnimatedCursor::ShowFrame(int frame) {
  // The frame is recorded before the device is asked, so a failed call is logged once and not
  // repeated by each Update until the frame changes.
  current_ = frame;
  gfx::Surface* surface =
      static_cast<std::size_t>(frame) < surfaces_.size() ? surfaces_[static_cast<std::size_t>(frame)].get() : nullptr;
  const gfx::Result result = ApplySurface(surface);
  if (gfx::Failed(result))
    debug::LogFormat(common::format(L"SetCursorProperties failed(%x)") % static_cast<std::uint32_t>(result));
}

void d3dAnimatedCursor::Apply(float time) {
  start_ = time;
  // Frame 0 is sent without comparing it to current_, because after a device reset the image has
  // to be set again even if the number is the same.
  ShowFrame(0);
}

// The device's image changes only with the frame: the pointer moves far more often than it animates.
void d3dAnimatedCursor::Update(float time) {
  const int frame = CursorFrameAt(*this, time - start_, static_cast<int>(frames_.size()));
  if (frame != current_) ShowFrame(frame);
}

// The elapsed time is the caller's and is not measured from start_. Before CreateSurfaces has run
// there are no frames, and the early return keeps the index below in range.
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
  // The cast holds because the constructor takes its effect from GetSharedEffect of this very
  // class.
  auto& effect = static_cast<d3dSoftwareCursorEffect&>(Effect());
  effect.Impl().SetVector(effect.PositionParameter(), Quad);
  effect.SetTexture(effect.TextureParameter(), Texture);
  effect.Impl().SetVector(effect.TexCoordsParameter(), TexCoords);
}

// The corners run from 0 to 1 with texture coordinates equal to x and y, so the effect can stretch
// the quad over any rectangle. Vertices are copied as raw bytes, so QuadVertex has to match the
// mesh's vertex layout; the assert guards its size.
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

void CursorSet::SetDevice(gfx::Device* device) {
  device_ = device;
  // Only the pointers change here; surfaces already made are neither released nor remade.
  for (auto& entry : cursors_) entry.second->SetDevice(device);
}

float CursorSet::Now() {
  clock_.Update();
  return clock_.RealSeconds();
}

bool CursorSet::Add(int id, std::unique_ptr<d3dBaseCursor> cursor, bool makeSurfaces) {
  if (!cursor || cursors_.count(id) != 0) return false;
  cursor->SetDevice(device_);
  if (makeSurfaces) cursor->CreateSurfaces();
  cursors_.emplace(id, std::move(cursor));
  return true;
}

bool CursorSet::Remove(int id) {
  auto it = cursors_.find(id);
  if (it == cursors_.end()) return false;
  if (currentId_ == id) {
    currentId_ = -1;
    // The device drops the image before the erase below destroys the cursor that holds its
    // surface.
    if (device_ != nullptr) device_->SetCursorProperties(0, 0, nullptr);
  }
  cursors_.erase(it);
  return true;
}

d3dBaseCursor* CursorSet::Find(int id) const {
  auto it = cursors_.find(id);
  return it == cursors_.end() ? nullptr : it->second.get();
}

// Selecting the current id again returns at once, so its animation goes on undisturbed. An absent
// id keeps the current cursor but applies it again, which starts its animation over: with 3
// current, Select(9) returns 3 and cursor 3 restarts.
int CursorSet::Select(int id) {
  const int previous = currentId_;
  if (id == previous) return previous;
  if (id == -1 || cursors_.count(id) != 0) currentId_ = id;
  if (d3dBaseCursor* current = Find(currentId_)) {
    current->Apply(Now());
  } else if (device_ != nullptr) {
    device_->SetCursorProperties(0, 0, nullptr);
  }
  return previous;
}

void CursorSet::Update() {
  if (d3dBaseCursor* current = Find(currentId_)) current->Update(Now());
}

// currentId_ is kept, so that the restore knows which cursor to apply again.
void CursorSet::ReleaseDeviceObjects() {
  softwareInstance_.reset();
  for (auto& entry : cursors_) entry.second->ReleaseSurfaces();
}

void CursorSet::RestoreDeviceObjects() {
  for (auto& entry : cursors_) entry.second->CreateSurfaces();
  if (d3dBaseCursor* current = Find(currentId_)) current->Apply(Now());
}

void CursorSet::Clear() {
  softwareInstance_.reset();
  cursors_.clear();
  currentId_ = -1;
}

}  // namespace d3dRender
}  // namespace render
