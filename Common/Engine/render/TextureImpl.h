#pragma once
// The back end's texture, made by the renderer for a texture's data. The renderer files it in its
// texture registry under its resource name (static textures: their file name), so requests for the
// same file share one implementation.
#include <string>

#include "Engine/render/ManagedResource.h"
#include "Engine/render/RenderFwd.h"
#include "Foundation/common/Counted.h"
#include "Engine/render/RenderTypes.h"

namespace render {

class _TextureImpl : public common::basic_counted, public virtual BasicManagedResource {
 public:
  ~_TextureImpl() override;

  // Locks one surface (mode 1 read, 2 write) and describes it in the record.
  virtual void Lock(SurfaceData& out, int mode, const SurfaceSelector& selector) = 0;
  // Ends the lock the record describes.
  virtual void Unlock(SurfaceData& record) = 0;
  // Makes the back end's objects for a description.
  virtual void Create(const TextureDesc& description) = 0;
  // Makes the texture from an image file held in memory.
  virtual void LoadFromMemory(const poly::PolyBuf& bytes) = 0;
  virtual void SaveToFile(const std::wstring& fileName, int imageFormat, const poly::PolyContext& context) = 0;
  // Brings the back end's texture up to date with the data.
  virtual void Update(bool force) = 0;
  // Writes "Basic Pure Virtual TextureImpl\n" to the debugger output.
  virtual void Describe();
  virtual void GetDesc(TextureDesc& out) = 0;
  virtual void GetData(TextureDataPtr& out) = 0;
};

}  // namespace render
