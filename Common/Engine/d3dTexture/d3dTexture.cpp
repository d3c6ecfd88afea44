/*
 * Binds textures to their Direct3D objects: static textures, dynamic ones with a copy in memory,
 * render targets, shadow maps and the one-texel null texture. The template classes hand device
 * work to allocators and keep the choices, such as where depth goes or when to upload. Dynamic
 * textures are locked in memory; an unlock with Modified marks them dirty, and the next Update,
 * often through GetDeviceTexture, sends the changes to the device. After ReleaseDeviceObjects,
 * RecreateDeviceObjects rebuilds from a file, the memory copy or a description. Saving encodes an
 * image in memory before it writes the file.
 */
#include "Engine/d3dTexture/d3dTexture.h"

#include "Engine/d3dRenderer/d3dFormats.h"
#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureError.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/debug/Trace.h"
#include "Foundation/poly/PolyContext.h"
#include "Platform/Image/TextureFiles.h"

namespace render {
namespace d3dRender {

namespace {

// The texture errors name this file and the lines the renderer's error table gives them.
common::SourceLocation AtTexture(int line) { return common::SourceLocation{L"common/engine/d3dTexture", line}; }
constexpr int LineViewport = 69;
constexpr int LineImproperLock = 546;

// A plain pointer that holds no reference. d3dNullTexture sets it in Publish and must clear it
// before its device object goes.
gfx::BaseTexture* publishedNullTexture = nullptr;

// Raised where creation must ask the renderer about formats but the implementation has none, as
// after DetachRenderer.
TextureError NoRenderer() {
  return TextureError(COMMON_HERE, gfx::ResultInvalidCall, TextureCreateFailed, L"no renderer");
}

// Writes the bytes through the context; the file's failures are reported as the saving's.
void WriteFile(const std::vector<std::uint8_t>& bytes, const std::wstring& fileName, const poly::PolyContext& context,
               const wchar_t* failedText) {
  // An io_error ends here as a trace and a log line, so the caller gets no sign that the file was
  // not written. Other exceptions pass through.
  try {
    poly::PolyStream stream = context.OpenStream(poly::PolyPath(fileName), poly::PolyStreamDefs::Write);
    const int size = static_cast<int>(bytes.size());
    // A short write counts as a failure, not just a write that returns an error.
    if (stream.Write(bytes.data(), size) != size)
      throw common::read_write_error(fileName);
  } catch (const common::io_error& error) {
    debug::trace(std::wstring(failedText) + L" (%s)\n") % error.message();
    debug::LogLine(error.message());
  }
}

// The trace text needs a placeholder for the result code; the log text is written as it stands.
void ReportSaving(gfx::Result r, const wchar_t* traceText, const wchar_t* logText) {
  debug::trace(traceText) % static_cast<std::uint32_t>(r);
  debug::LogLine(logText);
}

}  // namespace

// ---- base

d3dBaseTextureImpl::d3dBaseTextureImpl(d3dRenderer* renderer)
    : renderer_(renderer), context_(renderer ? renderer->GetDeviceContext() : d3dDeviceContextPtr()) {}

// Derived destructors release their own device objects, because by the time this one runs a
// virtual call would reach the empty base version.
d3dBaseTextureImpl::~d3dBaseTextureImpl() {
  if (renderer_ != nullptr) renderer_->Unregister(*this);
}

// The allocators are built from this in the derived constructors' initialiser lists, which works
// because the base part is already constructed by then.
const d3dDeviceContextPtr& d3dBaseTextureImpl::Context() const { return context_; }

// Defaults for an implementation without device objects: empty answers and no work. GetViewport is
// the exception and throws, since no neutral viewport is returned for it.
gfx::BaseTexture* d3dBaseTextureImpl::GetDeviceTexture() { return nullptr; }
void d3dBaseTextureImpl::ReleaseDeviceObjects() {}
void d3dBaseTextureImpl::RecreateDeviceObjects() {}
gfx::Ptr<gfx::Surface> d3dBaseTextureImpl::GetSurface(const SurfaceSelector&) { return {}; }
void d3dBaseTextureImpl::DescribeDevice() { debug::trace(L"Direct3D Basic Texture Impl without allocators\n"); }
std::wstring d3dBaseTextureImpl::GetImplName() { return std::wstring(); }
gfx::Ptr<gfx::Surface> d3dBaseTextureImpl::GetDepthSurface(const SurfaceSelector&) { return {}; }
gfx::Ptr<gfx::Surface> d3dBaseTextureImpl::GetRenderSurface(const SurfaceSelector&) { return {}; }
ViewportTL d3dBaseTextureImpl::GetViewport() { throw common::failure(AtTexture(LineViewport), L"Viewport not supported"); }
bool d3dBaseTextureImpl::IsDefaultPool() const { return false; }

// Device objects go first, while the renderer is still attached. Clearing the pointer then keeps
// the destructor from calling Unregister on a renderer that has let go of this texture.
void d3dBaseTextureImpl::DetachRenderer() {
  ReleaseDeviceObjects();
  renderer_ = nullptr;
}

// Null for an empty texture pointer and also for an implementation that is not one of the d3d
// classes, so callers test one result for both.
d3dBaseTextureImpl* ImplOf(const TexturePtr& texture) {
  return texture ? dynamic_cast<d3dBaseTextureImpl*>(texture->GetImpl().get()) : nullptr;
}

// More than a getter for dynamic textures: the virtual call uploads pending changes before it
// returns the object.
gfx::BaseTexture* GetDeviceTexture(const TexturePtr& texture) {
  auto* impl = ImplOf(texture);
  return impl ? impl->GetDeviceTexture() : nullptr;
}

// ---- static

template <class A>
d3dStaticTextureImpl<A>::d3dStaticTextureImpl(d3dRenderer* renderer, const TextureDataPtr& data)
    : d3dBaseTextureImpl(renderer), allocator_(Context()), data_(dynamic_cast<_StaticTextureData*>(data.get())) {}

template <class A>
d3dStaticTextureImpl<A>::~d3dStaticTextureImpl() {
  ReleaseDeviceObjects();
}

// Empty when there is no static data. RecreateDeviceObjects takes an empty name to mean that there
// is no file to reload.
template <class A>
std::wstring d3dStaticTextureImpl<A>::GetFileName() const {
  return data_ ? data_->Name : std::wstring();
}

// The lock goes straight to the device surface; there is no memory copy as in the dynamic class,
// so Unlock needs the selector alone and does not look at Modified.
template <class A>
void d3dStaticTextureImpl<A>::Lock(SurfaceData& out, int mode, const SurfaceSelector& selector) {
  allocator_.Lock(out, mode, selector);
}

template <class A>
void d3dStaticTextureImpl<A>::Unlock(SurfaceData& record) {
  allocator_.Unlock(record.Selector());
}

template <class A>
void d3dStaticTextureImpl<A>::Create(const TextureDesc& description) {
  allocator_.Create(description);
  // Read back from the device object, so it holds what was really made. RecreateDeviceObjects uses
  // it for textures without a file name.
  description_ = allocator_.GetDesc(UsageStatic);
}

template <class A>
void d3dStaticTextureImpl<A>::LoadFromMemory(const poly::PolyBuf& bytes) {
  // An empty buffer is passed on as null with size 0, so the allocator decides how that load
  // fails. The name serves its error texts.
  allocator_.LoadFromMemory(bytes ? bytes.Data() : nullptr, bytes ? static_cast<std::size_t>(bytes.Size()) : 0,
                            GetFileName());
  description_ = allocator_.GetDesc(UsageStatic);
}

template <class A>
void d3dStaticTextureImpl<A>::SaveToFile(const std::wstring& fileName, int imageFormat,
                                         const poly::PolyContext& context) {
  SaveTextureToFile(GetDeviceTexture(), fileName, imageFormat, context);
}

template <class A>
void d3dStaticTextureImpl<A>::RecreateDeviceObjects() {
  // A proxy without a name has neither a file to load nor an object to rebuild. Other textures
  // reload their file if named; unnamed ones get a new object of the stored description, without
  // their earlier pixels.
  if (data_ && data_->Description.Type == TextureProxy && data_->Name.empty()) return;
  const std::wstring name = GetFileName();
  if (!name.empty()) allocator_.LoadFromFile(name);
  else allocator_.Create(description_);
}

template <class A>
void d3dStaticTextureImpl<A>::DescribeDevice() {
  debug::trace(L"Direct3D Static Texture Impl with\n");
  allocator_.Describe();
  allocator_.GetDesc(UsageStatic).Describe();
}

// ---- dynamic

template <class A>
d3dDynamicTextureImpl<A>::d3dDynamicTextureImpl(d3dRenderer* renderer, const TextureDataPtr& data)
    : d3dBaseTextureImpl(renderer), allocator_(Context()), data_(dynamic_cast<_DynamicTextureData*>(data.get())) {}

template <class A>
d3dDynamicTextureImpl<A>::~d3dDynamicTextureImpl() {
  allocator_.Release();
}

template <class A>
std::wstring d3dDynamicTextureImpl<A>::GetDataName() const {
  return data_ ? data_->GetName() : std::wstring();
}

template <class A>
void d3dDynamicTextureImpl<A>::GetDesc(TextureDesc& out) {
  // Answered from the data rather than the device object, so it also works while the device object
  // is released.
  out = data_ ? data_->Description : TextureDesc();
}

// Locks the copy in memory and leaves the device alone, so it works without a device object. What
// is written reaches the device at a later Update.
template <class A>
void d3dDynamicTextureImpl<A>::Lock(SurfaceData& out, int mode, const SurfaceSelector& selector) {
  TextureMipLevelData::SurfaceData* surface = data_ ? data_->FindSurface(selector) : nullptr;
  if (surface == nullptr) {
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureLockError,
                       (common::format(L"no surface at level %d, slice %d, face %d") % selector.Level %
                        selector.Slice % selector.Face)
                           .str());
  }
  // Acquired before the record is filled, so a lock refused by an exception leaves the caller's
  // record untouched.
  surface->Lock.Acquire(mode);
  // Needs no null check: FindSurface has just found a surface on this level. Slices and faces of a
  // level share its size and pitch.
  const TextureMipLevelData& level = *data_->FindLevel(selector.Level);
  out.Level = selector.Level;
  out.Slice = selector.Slice;
  out.Face = selector.Face;
  out.Mode = mode;
  out.Width = level.Width;
  out.Height = level.Height;
  out.BytesPerPixel = level.BPP;
  out.Pitch = level.Pitch;
  out.Format = level.Format;
  out.Data = surface->Data.data();
}

template <class A>
void d3dDynamicTextureImpl<A>::Unlock(SurfaceData& record) {
  // A later unlock without Modified must not clear what an earlier one left to upload.
  if (record.Modified) dirty_ = true;
  // An unlock of a surface that does not exist or is not locked stops here, without driving the
  // count below zero.
  TextureMipLevelData::SurfaceData* surface = data_ ? data_->FindSurface(record.Selector()) : nullptr;
  if (surface == nullptr || surface->Lock.Count <= 0) return;
  // Two marks work together: dirty_ tells Update that there is something to send, and the
  // surface's own mark tells Upload which one. With one face of a cube changed, an unforced upload
  // sends that face and not the other five.
  if (record.Modified) surface->Modified = true;
  surface->Lock.Release();
}

// The description passed in is ignored; the data's own decides, so the device object and the
// memory copy agree in size and format.
template <class A>
void d3dDynamicTextureImpl<A>::Create(const TextureDesc&) {
  if (!data_)
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureNotSupported, L"dynamic texture without dynamic data");
  allocator_.Create(data_->Description);
  // Forced, because a new device object holds nothing yet and surfaces not marked Modified must be
  // sent too.
  Update(true);
}

template <class A>
void d3dDynamicTextureImpl<A>::LoadFromMemory(const poly::PolyBuf& bytes) {
  if (!data_)
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureNotSupported, L"dynamic texture without dynamic data");
  allocator_.LoadFromMemory(bytes ? bytes.Data() : nullptr, bytes ? static_cast<std::size_t>(bytes.Size()) : 0,
                            GetDataName());
  // The data must take the loaded image's size and format before Download copies the levels into
  // it. Both sides then match, so nothing is left to upload.
  data_->SetDesc(allocator_.GetDesc(UsageDynamic));
  allocator_.Download(*data_);
  dirty_ = false;
}

template <class A>
void d3dDynamicTextureImpl<A>::SaveToFile(const std::wstring& fileName, int imageFormat,
                                          const poly::PolyContext& context) {
  SaveTextureToFile(GetDeviceTexture(), fileName, imageFormat, context);
}

template <class A>
void d3dDynamicTextureImpl<A>::Update(bool force) {
  if (!data_ || !allocator_.HasObject() || (!dirty_ && !force)) return;
  // Upload returns false when it left a write-locked surface, which keeps dirty_ true, so the next
  // Update tries again. Once all could be sent, dirty_ is false and unforced calls cost nothing.
  dirty_ = !allocator_.Upload(*data_, force);
}

template <class A>
gfx::BaseTexture* d3dDynamicTextureImpl<A>::GetDeviceTexture() {
  Update(false);
  return allocator_.GetTexture();
}

template <class A>
void d3dDynamicTextureImpl<A>::RecreateDeviceObjects() {
  // The pixels survive a lost device object because the memory copy is the source; the forced
  // update sends them all again.
  if (!data_) return;
  allocator_.Create(data_->Description);
  Update(true);
}

template <class A>
void d3dDynamicTextureImpl<A>::DescribeDevice() {
  debug::trace(L"Direct3D Dynamic Texture Impl with\n");
  allocator_.Describe();
}

// ---- render target

template <class A>
d3dRenderTargetImpl<A>::d3dRenderTargetImpl(d3dRenderer* renderer, const TextureDataPtr& data)
    : d3dBaseTextureImpl(renderer), colour_(Context()), depth_(Context()), depthSurface_(Context()),
      data_(dynamic_cast<_RenderTargetData*>(data.get())) {}

template <class A>
d3dRenderTargetImpl<A>::~d3dRenderTargetImpl() {
  // Serves shadow maps too, whose own destructor adds nothing.
  ReleaseDeviceObjects();
}

template <class A>
TextureDesc d3dRenderTargetImpl<A>::Description() const {
  return data_ ? data_->Description : TextureDesc();
}

// Refuses every lock, whatever the mode or selector.
template <class A>
void d3dRenderTargetImpl<A>::Lock(SurfaceData&, int, const SurfaceSelector&) {
  throw common::failure(AtTexture(LineImproperLock), L"Improper layer to lock");
}

// Makes the colour texture, then depth in the best form the device offers: a depth texture, else a
// plain depth surface. With FormatUndefined as depth the target has colour alone.
template <class A>
void d3dRenderTargetImpl<A>::Create(const TextureDesc& d) {
  if (renderer_ == nullptr) throw NoRenderer();
  if (!renderer_->IsRenderTargetTextureFormatSupported(d.Format))
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureNotSupported, GetPixelFormatName(d.Format));
  colour_.Create(TextureDesc(d.Type, UsageRenderTarget, d.Width, d.Height, 1, 1, d.Format));
  usesDepthSurface_ = false;
  const int depthFormat = d.Depth;
  if (depthFormat == FormatUndefined) return;
  const TextureDesc depth(d.Type, UsageDepthStencil, d.Width, d.Height, 1, 1, depthFormat);
  if (renderer_->IsDepthTextureFormatSupported(depthFormat)) {
    try {
      depth_.Create(depth);
      return;
    } catch (const TextureError& error) {
      // A depth format the device takes for plain textures but not for this type (cube maps): the
      // target gets a depth surface instead, as when no depth texture can be had at all.
      if (error.Code() != TextureNotSupported || !renderer_->IsDepthSurfaceFormatSupported(depthFormat)) throw;
    }
  } else if (!renderer_->IsDepthSurfaceFormatSupported(depthFormat)) {
    // The colour texture already exists here; it is dropped so that this refusal does not leave a
    // target without the depth it asked for.
    colour_.Release();
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureNotSupported, GetPixelFormatName(depthFormat));
  }
  // Plain even for a cube target: a 256 by 256 cube gets a single 256 by 256 depth surface that
  // its six faces share, which is why GetDepthSurface ignores the selector in this case.
  depthSurface_.Create(TextureDesc(TexturePlain, UsageDepthStencil, d.Width, d.Height, 1, 1, depthFormat));
  // Set after the surface is made; GetDepthSurface, GetDepthTexture and DescribeDevice choose
  // between the two depth allocators by this flag.
  usesDepthSurface_ = true;
}

template <class A>
void d3dRenderTargetImpl<A>::SaveToFile(const std::wstring& fileName, int imageFormat,
                                        const poly::PolyContext& context) {
  SaveTextureToFile(GetDeviceTexture(), fileName, imageFormat, context);
}

template <class A>
void d3dRenderTargetImpl<A>::ReleaseDeviceObjects() {
  // Releases all three allocators whatever the flag says, so nothing depends on which form of
  // depth was chosen.
  colour_.Release();
  depthSurface_.Release();
  depth_.Release();
}

template <class A>
void d3dRenderTargetImpl<A>::RecreateDeviceObjects() {
  // Rebuilds the objects from the description; what had been drawn into them is not restored.
  if (data_) Create(data_->Description);
}

template <class A>
void d3dRenderTargetImpl<A>::DescribeDevice() {
  debug::trace(L"Direct3D RenderTarget Impl allocators\n");
  colour_.Describe();
  if (usesDepthSurface_) depthSurface_.Describe();
  else depth_.Describe();
}

template <class A>
gfx::Ptr<gfx::Surface> d3dRenderTargetImpl<A>::GetDepthSurface(const SurfaceSelector& selector) {
  if (usesDepthSurface_) return depthSurface_.GetSurface();
  return depth_.GetSurface(selector);
}

template <class A>
ViewportTL d3dRenderTargetImpl<A>::GetViewport() {
  // Without data, a one by one viewport with the full depth range 0 to 1.
  if (!data_) return MakeViewportTL(0, 0, 1, 1, 0.0f, 1.0f);
  return ViewportTL{data_->ViewportRect, data_->TexelParams};
}

template <class A>
gfx::BaseTexture* d3dRenderTargetImpl<A>::GetDepthTexture() const {
  // Null when depth lies in a plain surface, which cannot be bound as a texture.
  return usesDepthSurface_ ? nullptr : depth_.GetTexture();
}

// ---- shadow map

template <class A>
d3dShadowMapImpl<A>::~d3dShadowMapImpl() = default;

template <class A>
void d3dShadowMapImpl<A>::Create(const TextureDesc& d) {
  d3dRenderer* renderer = this->renderer_;
  if (renderer == nullptr) throw NoRenderer();
  // The formats are fixed here and those in the description are not consulted. R32F is preferred:
  // depths go into the colour texture, beside a plain D24X8 surface for the depth test. Otherwise
  // the D24X8 depth texture is itself the shadow map and an A8R8G8B8 colour texture goes with it.
  // With neither format the creation fails before any object is made.
  const bool r32f = renderer->IsRenderTargetTextureFormatSupported(FormatR32F);
  const bool depthTexture = renderer->IsDepthTextureFormatSupported(FormatD24X8);
  if (!r32f && !depthTexture) throw TextureError(COMMON_HERE, 0, TextureNotSupported, L"shadow map");
  if (r32f) {
    this->colour_.Create(TextureDesc(d.Type, UsageRenderTarget, d.Width, d.Height, 1, 1, FormatR32F));
    this->depthSurface_.Create(TextureDesc(TexturePlain, UsageDepthStencil, d.Width, d.Height, 1, 1, FormatD24X8));
  } else {
    this->colour_.Create(TextureDesc(d.Type, UsageRenderTarget, d.Width, d.Height, 1, 1, FormatA8R8G8B8));
    this->depth_.Create(TextureDesc(d.Type, UsageDepthStencil, d.Width, d.Height, 1, 1, FormatD24X8));
  }
  this->usesDepthSurface_ = r32f;
}

template <class A>
void d3dShadowMapImpl<A>::GetDesc(TextureDesc& out) {
  const TextureDesc d = this->Description();
  // The format follows the texture that holds the depths: the data's colour format for R32F, its
  // depth format otherwise.
  out = TextureDesc(d.Type, UsageShadowMap, d.Width, d.Height, 1, 1, IsR32F() ? d.Format : d.Depth);
}

template <class A>
gfx::BaseTexture* d3dShadowMapImpl<A>::GetDeviceTexture() {
  // Returns whichever texture holds the depths, so callers can bind a shadow map without knowing
  // which form was chosen.
  return IsR32F() ? this->colour_.GetTexture() : this->depth_.GetTexture();
}

template <class A>
void d3dShadowMapImpl<A>::DescribeDevice() {
  debug::trace(L"Direct3D ShadowMap Impl allocators\n");
  this->colour_.Describe();
  if (IsR32F()) this->depthSurface_.Describe();
  else this->depth_.Describe();
}

// The template members are defined in this source file, so other sources can link only to the
// combinations instantiated here. Render targets and shadow maps have none for volumes; a new
// allocator type needs its own lines.
template class d3dStaticTextureImpl<_PlainAllocator>;
template class d3dStaticTextureImpl<_VolumeAllocator>;
template class d3dStaticTextureImpl<_CubeAllocator>;
template class d3dDynamicTextureImpl<_PlainAllocator>;
template class d3dDynamicTextureImpl<_VolumeAllocator>;
template class d3dDynamicTextureImpl<_CubeAllocator>;
template class d3dRenderTargetImpl<_PlainAllocator>;
template class d3dRenderTargetImpl<_CubeAllocator>;
template class d3dShadowMapImpl<_PlainAllocator>;
template class d3dShadowMapImpl<_CubeAllocator>;

// ---- the null texture

d3dNullTexture::d3dNullTexture(d3dRenderer* renderer)
    : d3dDynamicTextureImpl<_PlainAllocator>(
          renderer, TextureDataPtr(new _DynamicTextureData(TextureDesc(TexturePlain, UsageDynamic, 1, 1, 1, 1,
                                                                        FormatA8R8G8B8)))) {
  // In a constructor this call runs this class's version, so the texture is filled and published
  // as soon as it is built.
  RecreateDeviceObjects();
}

d3dNullTexture::~d3dNullTexture() {
  // Compared first, because a null texture built later may have published its own object, which
  // must stay. The base destructor releases the allocator afterwards, so the comparison still sees
  // the live object.
  if (publishedNullTexture == allocator_.GetTexture()) publishedNullTexture = nullptr;
}

void d3dNullTexture::ReleaseDeviceObjects() {
  // Must come before Release: afterwards GetTexture returns null, the comparison would fail and
  // the published pointer would dangle.
  if (publishedNullTexture == allocator_.GetTexture()) publishedNullTexture = nullptr;
  allocator_.Release();
}

void d3dNullTexture::RecreateDeviceObjects() {
  allocator_.Create(data_->Description);
  Update(true);
  SurfaceData record;
  // Mode 2 is a write lock on the memory copy. The four bytes written, all 0xFF, make one opaque
  // white A8R8G8B8 texel.
  Lock(record, 2, SurfaceSelector{});
  *static_cast<std::uint32_t*>(record.Data) = 0xFFFFFFFFu;
  record.Modified = 1;
  // Unlock has to come before the update, since Upload skips a surface under a write lock and the
  // white texel would stay behind.
  Unlock(record);
  Update(true);
  // Last, so that the pointer handed out refers to the new and already filled object.
  Publish();
}

// The latest caller wins; no reference is added, so the allocator remains the owner.
void d3dNullTexture::Publish() { publishedNullTexture = allocator_.GetTexture(); }

// Null until a null texture has been built, and again between its release and its recreation;
// callers must allow for that.
gfx::BaseTexture* GetNullTexture() { return publishedNullTexture; }

// ---- saving

void SaveTextureToFile(gfx::BaseTexture* texture, const std::wstring& fileName, int imageFormat,
                       const poly::PolyContext& context) {
  std::vector<std::uint8_t> bytes;
  // Encoded in memory first, so a failure here leaves an existing file of that name untouched. The
  // failure is traced and logged, not thrown.
  const gfx::Result r = image::SaveTextureToFileInMemory(bytes, ToD3DXImageFormat(imageFormat), texture);
  if (gfx::Failed(r)) {
    ReportSaving(r, L"Saving Texture Failed (ErrorCode=%X)\n", L"Saving Texture Failed");
    return;
  }
  WriteFile(bytes, fileName, context, L"Saving Texture failed");
}

void SaveSurfaceToFile(gfx::Surface* surface, const std::wstring& fileName, int imageFormat,
                       const poly::PolyContext& context) {
  // Kept from one call to the next: a capture writes a frame's file every frame, which would
  // otherwise take fresh pages of memory each time.
  thread_local std::vector<std::uint8_t> bytes;
  // The buffer belongs to the calling thread, so saves on different threads do not overwrite each
  // other's image.
  const gfx::Result r = image::SaveSurfaceToFileInMemory(bytes, ToD3DXImageFormat(imageFormat), surface);
  if (gfx::Failed(r)) {
    ReportSaving(r, L"Saving Surface Failed (ErrorCode=%X)\n", L"Saving Surface Failed");
    return;
  }
  WriteFile(bytes, fileName, context, L"Saving surface failed");
}

}  // namespace d3dRender
}  // namespace render
