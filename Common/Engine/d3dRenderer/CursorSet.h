#pragma once
// The main renderer's device cursors, by the ids the application gives them. For now the set keeps
// the cursors and carries them through the device's losses (their surfaces released with the device
// and made again after the reset, the current one applied again); the cursor classes that load
// cursor images and animate them, and the software cursor, complete it in place.
#include <map>
#include <memory>

#include "Engine/render/RenderFwd.h"
#include "Engine/render/RenderTypes.h"
#include "Foundation/math/Vector.h"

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
};

class CursorSet {
 public:
  CursorSet();
  ~CursorSet();
  CursorSet(const CursorSet&) = delete;
  CursorSet& operator=(const CursorSet&) = delete;

  // Enters the cursor under a free id, making its surfaces unless told not to (the device resources
  // are released: the next restore makes them). False, the cursor dropped, for a taken id.
  bool Add(int id, std::unique_ptr<d3dBaseCursor> cursor, bool makeSurfaces);
  // Deletes the cursor of the id; false for an id not present. The current cursor leaves no current one.
  bool Remove(int id);
  d3dBaseCursor* Find(int id) const;
  // Selects a present id (or none with -1) and applies it; returns the id before.
  int Select(int id, float time);
  int GetCurrentId() const { return currentId_; }
  std::size_t Count() const { return cursors_.size(); }

  // Device loss: the software-cursor instance goes, every cursor releases its surfaces.
  void ReleaseDeviceObjects();
  // After the reset: every cursor makes its surfaces, the current one is applied again.
  void RestoreDeviceObjects(float time);
  // Deletes the software-cursor instance and every cursor.
  void Clear();

 private:
  std::unique_ptr<EffectInstance> softwareInstance_;  // made on first software draw
  std::map<int, std::unique_ptr<d3dBaseCursor>> cursors_;
  int currentId_ = -1;
};

}  // namespace d3dRender
}  // namespace render
