#pragma once
// The main renderer's device cursors, by the ids the application gives them. The set keeps the
// cursors and carries them through the device's losses (their surfaces released with the device and
// made again after the reset, the current one applied again). A static cursor is one image; an
// animated one is a strip of Size x Size frames cut in rows from the top of its image.
//
// On a device each cursor (or frame) is also a Size x Size surface loaded unfiltered from the image
// file, which becomes the device's cursor when the cursor is applied; without a device (tests of the
// timing) only the texture and frame rectangles are made. The set's clock gives the cursors their time.
//
// Animation timing never loops without end: speed 0 or less shows frame 0, and a looping cursor
// whose period is 0 or less wraps at frames x speed.
#include <map>
#include <memory>
#include <vector>

#include "Engine/render/Effect.h"
#include "Engine/render/EffectNames.h"
#include "Engine/render/RenderFwd.h"
#include "Engine/render/RenderTypes.h"
#include "Foundation/common/Timer.h"
#include "Foundation/geometry/Mesh.h"
#include "Foundation/math/Vector.h"
#include "Platform/Gfx/Device.h"

namespace render {
namespace d3dRender {

// A registered cursor: its description and its device surfaces. The base has none.
class d3dBaseCursor : public CursorDesc {
 public:
  explicit d3dBaseCursor(const CursorDesc& description) : CursorDesc(description) {}
  virtual ~d3dBaseCursor();

  virtual void ReleaseSurfaces();
  virtual void CreateSurfaces();
  // Makes the cursor the device's cursor (an animation starts at the time).
  virtual void Apply(float time);
  virtual void Update(float time);
  // The texture and texture rectangle (left, top, right, bottom) of the frame shown that long after
  // the start; the base: its whole texture.
  virtual TexturePtr GetFrame(math::vec4& textureRect, float elapsed);

  // The device the surfaces are made on and applied to (none: no surfaces).
  void SetDevice(gfx::Device* device) { device_ = device; }

 protected:
  // The image file's bytes through the confined root; empty, with the log line, when it cannot be read.
  std::string ReadImage(const wchar_t* failureFormat, const wchar_t* unknownFormat) const;
  // A Size x Size surface holding the rectangle of the image (none: all of it); none on failure.
  gfx::Ptr<gfx::Surface> MakeSurface(const std::string& image, const gfx::Rect* source, gfx::Result& result) const;
  // Makes the surface (none: no image) the device's cursor with the hot spot.
  gfx::Result ApplySurface(gfx::Surface* surface) const;

  gfx::Device* device_ = nullptr;
};

// The frame shown `elapsed` seconds after the animation started, of `frames` frames.
int CursorFrameAt(const CursorDesc& description, float elapsed, int frames);

// One image: the whole texture at every time.
class d3dCursor : public d3dBaseCursor {
 public:
  explicit d3dCursor(const CursorDesc& description);
  void ReleaseSurfaces() override;
  void CreateSurfaces() override;
  void Apply(float time) override;
  TexturePtr GetFrame(math::vec4& textureRect, float elapsed) override;

  gfx::Surface* GetSurface() const { return surface_.get(); }

 private:
  TexturePtr texture_;
  gfx::Ptr<gfx::Surface> surface_;
};

// A strip of frames, each with its texture rectangle (half-texel inset); one empty frame when the
// image does not load.
class d3dAnimatedCursor : public d3dBaseCursor {
 public:
  explicit d3dAnimatedCursor(const CursorDesc& description);
  void ReleaseSurfaces() override;
  void CreateSurfaces() override;
  void Apply(float time) override;
  void Update(float time) override;
  TexturePtr GetFrame(math::vec4& textureRect, float elapsed) override;

  const std::vector<math::vec4>& Frames() const { return frames_; }
  const std::vector<gfx::Ptr<gfx::Surface>>& Surfaces() const { return surfaces_; }
  int CurrentFrame() const { return current_; }

 private:
  void ShowFrame(int frame);

  TexturePtr texture_;
  std::vector<math::vec4> frames_;
  std::vector<gfx::Ptr<gfx::Surface>> surfaces_;  // one per frame, none without a device
  float start_ = 0.0f;
  int current_ = 0;
};

// A cursor of the class its description asks for: animated from 2 frames.
std::unique_ptr<d3dBaseCursor> MakeCursor(const CursorDesc& description);

// The software cursor's effect: the unit quad placed at "vPosition" (left, top, right, bottom in
// screen pixels) showing "vTexCoords" of "tTexture".
class d3dSoftwareCursorEffect : public BasicEffect, public TLHelper {
 public:
  static constexpr const wchar_t* RegistryName = names::SoftwareCursor.registryName;
  static constexpr const wchar_t* EffectFile = names::SoftwareCursor.effectFile;
  static constexpr int Priority = 15000;

  explicit d3dSoftwareCursorEffect(EffectImplPtr impl);
  int Begin() override;
  int GetPriority() const override { return Priority; }
  std::wstring GetResourceName() const override { return RegistryName; }

  int PositionParameter() const { return position_; }
  int TexCoordsParameter() const { return texCoords_; }
  int TextureParameter() const { return texture_; }

 private:
  int position_;
  int texCoords_;
  int texture_;
};

class d3dSoftwareCursorInstance : public EffectInstance {
 public:
  d3dSoftwareCursorInstance();
  void Apply() override;
  bool IsCompatible(int, const EffectInstance&) override { return false; }
  int GetBatchMode(int) override { return 4; }
  int PreparePass(int) override {
    Apply();
    return 0;
  }

  math::vec4 Quad;
  math::vec4 TexCoords;
  TexturePtr Texture;
};

class CursorSet {
 public:
  CursorSet();
  ~CursorSet();
  CursorSet(const CursorSet&) = delete;
  CursorSet& operator=(const CursorSet&) = delete;

  // The device the cursors' surfaces are made on; none (the default) makes none.
  void SetDevice(gfx::Device* device);
  // Enters the cursor under a free id, making its surfaces unless told not to (the device resources
  // are released: the next restore makes them). False, the cursor dropped, for a taken id.
  bool Add(int id, std::unique_ptr<d3dBaseCursor> cursor, bool makeSurfaces);
  // Deletes the cursor of the id; false for an id not present. The current cursor leaves no current
  // one and takes the device's cursor image away.
  bool Remove(int id);
  d3dBaseCursor* Find(int id) const;
  // Selects a present id (or none with -1; another id keeps the current one) and applies it at the
  // clock's time, or takes the device's cursor image away with none; returns the id before.
  int Select(int id);
  // Moves the current cursor's animation on to the clock's time.
  void Update();
  // Seconds of the set's clock.
  float Now();
  int GetCurrentId() const { return currentId_; }
  std::size_t Count() const { return cursors_.size(); }

  // Device loss: the software-cursor instance goes, every cursor releases its surfaces.
  void ReleaseDeviceObjects();
  // After the reset: every cursor makes its surfaces, the current one is applied again.
  void RestoreDeviceObjects();
  // Deletes the software-cursor instance and every cursor.
  void Clear();

  // The software cursor: its instance (made on first use) and the unit quad it places.
  d3dSoftwareCursorInstance& SoftwareInstance();
  geometry::Mesh& SoftwareQuad() { return quad_; }

 private:
  std::unique_ptr<d3dSoftwareCursorInstance> softwareInstance_;  // made on first software draw
  geometry::Mesh quad_;
  std::map<int, std::unique_ptr<d3dBaseCursor>> cursors_;
  int currentId_ = -1;
  gfx::Device* device_ = nullptr;
  common::Timer clock_{true};
};

}  // namespace d3dRender
}  // namespace render
