#pragma once
// The main renderer's texture implementations: static textures (loaded from a file or made empty from
// a description), dynamic textures (texels kept in texture data and written to the device object
// when they change), render targets and shadow maps, each over one allocator per device object
// (plain, volume or cube; render targets and shadow maps plain or cube only).
//
// Every implementation is filed in its renderer's texture registry from its creation to its
// destruction: static textures under their file name, so that a second request for the same file
// shares the first one, the others unnamed. Only render targets and shadow maps (and the null
// texture) live in the device's default pool: they release their device objects when the device is
// lost and make them again after the reset; the others keep theirs.
//
// When the renderer goes away first, every implementation it still has releases its device objects
// and is cut loose: later calls find no device (TextureError) instead of a freed renderer.
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Engine/d3dTexture/d3dAllocators.h"
#include "Engine/d3dView/d3dView.h"
#include "Engine/render/TextureImpl.h"

namespace render {
namespace d3dRender {

class d3dRenderer;

class d3dBaseTextureImpl : public _TextureImpl {
 public:
  explicit d3dBaseTextureImpl(d3dRenderer* renderer);
  // Leaves the renderer's registry.
  ~d3dBaseTextureImpl() override;

  // The device texture to bind.
  virtual gfx::BaseTexture* GetDeviceTexture();
  // Releases every device object (device loss, destruction).
  virtual void ReleaseDeviceObjects();
  // Makes them again after a reset.
  virtual void RecreateDeviceObjects();
  // The colour surface of the selector, with a reference; none by default.
  virtual gfx::Ptr<gfx::Surface> GetSurface(const SurfaceSelector& selector);
  // The debugger text of the implementation and its allocators.
  virtual void DescribeDevice();
  virtual std::wstring GetImplName();
  // The depth-stencil and colour surfaces a render target binds; none by default.
  virtual gfx::Ptr<gfx::Surface> GetDepthSurface(const SurfaceSelector& selector);
  virtual gfx::Ptr<gfx::Surface> GetRenderSurface(const SurfaceSelector& selector);
  // A render target's viewport; common::failure "Viewport not supported" by default.
  virtual ViewportTL GetViewport();
  // Whether the device objects are lost with the device.
  virtual bool IsDefaultPool() const;

  d3dRenderer* GetOwner() const { return renderer_; }
  // The renderer is going away: the device objects are released and the renderer is no longer reached.
  void DetachRenderer();

 protected:
  const d3dDeviceContextPtr& Context() const;
  d3dRenderer* renderer_;

 private:
  d3dDeviceContextPtr context_;
};

// The device implementation behind a texture handle, none for an empty handle or another back end's.
d3dBaseTextureImpl* ImplOf(const TexturePtr& texture);

// The device texture of a texture handle, none for an empty handle or one without implementation.
gfx::BaseTexture* GetDeviceTexture(const TexturePtr& texture);

template <class Allocator>
class d3dStaticTextureImpl : public d3dBaseTextureImpl {
 public:
  // Keeps the data when it is static data.
  d3dStaticTextureImpl(d3dRenderer* renderer, const TextureDataPtr& data);
  ~d3dStaticTextureImpl() override;

  void Lock(SurfaceData& out, int mode, const SurfaceSelector& selector) override;
  void Unlock(SurfaceData& record) override;
  void Create(const TextureDesc& description) override;
  // Raises TextureError (5) naming the file when the bytes make no texture of this type.
  void LoadFromMemory(const poly::PolyBuf& bytes) override;
  void SaveToFile(const std::wstring& fileName, int imageFormat, const poly::PolyContext& context) override;
  void Update(bool) override {}
  void GetDesc(TextureDesc& out) override { out = allocator_.GetDesc(UsageStatic); }
  void GetData(TextureDataPtr& out) override { out = data_; }
  gfx::BaseTexture* GetDeviceTexture() override { return allocator_.GetTexture(); }
  void ReleaseDeviceObjects() override { allocator_.Release(); }
  // Nothing for a proxy; the file again for a named texture, else the stored description.
  void RecreateDeviceObjects() override;
  gfx::Ptr<gfx::Surface> GetSurface(const SurfaceSelector& selector) override { return allocator_.GetSurface(selector); }
  void DescribeDevice() override;

  std::wstring GetResourceName() const override { return GetFileName(); }
  bool HasResourceName() const override { return !GetFileName().empty(); }
  // The data's file name (empty without data).
  virtual std::wstring GetFileName() const;

  Allocator& GetAllocator() { return allocator_; }

 private:
  Allocator allocator_;
  TextureDesc description_;
  boost::intrusive_ptr<_StaticTextureData> data_;
};

template <class Allocator>
class d3dDynamicTextureImpl : public d3dBaseTextureImpl {
 public:
  d3dDynamicTextureImpl(d3dRenderer* renderer, const TextureDataPtr& data);
  ~d3dDynamicTextureImpl() override;

  // Locks the data's surface in memory: several readers or one writer (TextureError 8 otherwise); a
  // selector naming no surface raises TextureError (4). A refused lock changes nothing.
  void Lock(SurfaceData& out, int mode, const SurfaceSelector& selector) override;
  // The surface takes the record's Modified and drops one lock. A modified surface makes the texture
  // dirty until its next upload.
  void Unlock(SurfaceData& record) override;
  // The device texture of the data's description, then every surface uploaded.
  void Create(const TextureDesc& description) override;
  // The device texture from the file; the data takes its description and its texels.
  void LoadFromMemory(const poly::PolyBuf& bytes) override;
  void SaveToFile(const std::wstring& fileName, int imageFormat, const poly::PolyContext& context) override;
  // When dirty or forced, the modified (forced: every) surfaces to the device texture.
  void Update(bool force) override;
  void GetDesc(TextureDesc& out) override;
  void GetData(TextureDataPtr& out) override { out = data_; }
  // Update, then the texture.
  gfx::BaseTexture* GetDeviceTexture() override;
  void ReleaseDeviceObjects() override { allocator_.Release(); }
  void RecreateDeviceObjects() override;
  gfx::Ptr<gfx::Surface> GetSurface(const SurfaceSelector& selector) override { return allocator_.GetSurface(selector); }
  void DescribeDevice() override;
  // The data's name (dynamic data has none).
  virtual std::wstring GetDataName() const;

  bool IsDirty() const { return dirty_; }
  Allocator& GetAllocator() { return allocator_; }  // For tests.

 protected:
  Allocator allocator_;
  boost::intrusive_ptr<_DynamicTextureData> data_;
  bool dirty_ = false;
};

template <class Allocator>
class d3dRenderTargetImpl : public d3dBaseTextureImpl {
 public:
  d3dRenderTargetImpl(d3dRenderer* renderer, const TextureDataPtr& data);
  ~d3dRenderTargetImpl() override;

  // common::failure "Improper layer to lock".
  void Lock(SurfaceData& out, int mode, const SurfaceSelector& selector) override;
  void Unlock(SurfaceData&) override {}
  // The colour texture of the description's format, and a depth texture or surface of its Depth
  // field's format (none for 51). TextureError (7) for formats the device refuses.
  void Create(const TextureDesc& description) override;
  void LoadFromMemory(const poly::PolyBuf&) override {}
  void SaveToFile(const std::wstring& fileName, int imageFormat, const poly::PolyContext& context) override;
  void Update(bool) override {}
  void GetDesc(TextureDesc& out) override { out = colour_.GetDesc(UsageStatic); }
  void GetData(TextureDataPtr& out) override { out = data_; }
  gfx::BaseTexture* GetDeviceTexture() override { return colour_.GetTexture(); }
  void ReleaseDeviceObjects() override;
  void RecreateDeviceObjects() override;
  gfx::Ptr<gfx::Surface> GetSurface(const SurfaceSelector& selector) override { return colour_.GetSurface(selector); }
  void DescribeDevice() override;
  gfx::Ptr<gfx::Surface> GetDepthSurface(const SurfaceSelector& selector) override;
  gfx::Ptr<gfx::Surface> GetRenderSurface(const SurfaceSelector& selector) override {
    return colour_.GetSurface(selector);
  }
  ViewportTL GetViewport() override;
  bool IsDefaultPool() const override { return true; }
  // The depth texture; none when a depth surface (or no depth buffer) is used.
  virtual gfx::BaseTexture* GetDepthTexture() const;  // For tests.

  bool UsesDepthSurface() const { return usesDepthSurface_; }

 protected:
  TextureDesc Description() const;

  Allocator colour_;
  Allocator depth_;
  _SurfaceAllocator depthSurface_;
  bool usesDepthSurface_ = false;
  boost::intrusive_ptr<_RenderTargetData> data_;
};

template <class Allocator>
class d3dShadowMapImpl : public d3dRenderTargetImpl<Allocator> {
 public:
  using d3dRenderTargetImpl<Allocator>::d3dRenderTargetImpl;
  ~d3dShadowMapImpl() override;

  // R32F colour with a D24X8 depth surface, or else A8R8G8B8 colour with a D24X8 depth texture;
  // TextureError (0, 7) when the device has neither.
  void Create(const TextureDesc& description) override;
  void GetDesc(TextureDesc& out) override;
  // The colour texture on the R32F path, else the depth texture.
  gfx::BaseTexture* GetDeviceTexture() override;
  gfx::Ptr<gfx::Surface> GetSurface(const SurfaceSelector&) override { return {}; }
  void DescribeDevice() override;

  bool IsR32F() const { return this->usesDepthSurface_; }
};

// The 1 x 1 opaque white texture effects bind for a plain texture without implementation. Made by
// the renderer once its device exists; its device texture is published process-wide while it lives.
class d3dNullTexture : public d3dDynamicTextureImpl<_PlainAllocator> {
 public:
  explicit d3dNullTexture(d3dRenderer* renderer);
  ~d3dNullTexture() override;

  // Unpublishes and releases the device texture.
  void ReleaseDeviceObjects() override;
  // Makes the texture again, writes it and publishes it.
  void RecreateDeviceObjects() override;
  // It follows the device's losses like a default-pool texture.
  bool IsDefaultPool() const override { return true; }

 private:
  void Publish();
};

// The published null texture, none while no renderer has one.
gfx::BaseTexture* GetNullTexture();

// Saves a device texture (or surface) as an image file of the program's kind through the context.
// Failures are written to the debugger and the log; nothing is thrown and nothing is written then.
void SaveTextureToFile(gfx::BaseTexture* texture, const std::wstring& fileName, int imageFormat,
                       const poly::PolyContext& context);
void SaveSurfaceToFile(gfx::Surface* surface, const std::wstring& fileName, int imageFormat,
                       const poly::PolyContext& context);

}  // namespace d3dRender
}  // namespace render
