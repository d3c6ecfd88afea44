#pragma once
// The gfx device layer: a graphics device shaped after the Direct3D 9 device the renderer was written
// against, so that the renderer's calls, their order, their results and their reference rules stay as
// designed. Two implementations: RecordingDevice (tests; counts calls, simulates loss and failures) and
// GLDevice (OpenGL 3.3 core).
//
// Lifetimes: every object is counted. A creating call and every getter that hands out an object
// (GetBackBuffer, GetRenderTarget, GetSurfaceLevel, ...) add one reference the caller must Release; a
// device keeps its own reference on what is bound to it. Objects made by a device must be released
// before the device itself. Failures are returned as Result codes, never thrown.
//
// Threads: one. A device is made without the multithreaded flag and used from the main thread only.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "Platform/Gfx/GfxTypes.h"

namespace gfx {

// The counted base of every object of the layer. New objects start with one reference.
class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Virtual so that a surface inside a texture can count on its container, as the layer promises.
  virtual std::uint32_t AddRef() { return ++refs_; }
  virtual std::uint32_t Release() {
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  std::uint32_t RefCount() const { return refs_; }

 protected:
  virtual ~Object() = default;

 private:
  std::atomic<std::uint32_t> refs_{1};
};

// Holds one reference; for callers that like scopes better than Release calls.
template <class T>
class Ptr {
 public:
  Ptr() = default;
  Ptr(std::nullptr_t) {}
  // Takes over the reference the caller holds.
  static Ptr Adopt(T* p) {
    Ptr r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static Ptr Share(T* p) {
    if (p) p->AddRef();
    return Adopt(p);
  }
  Ptr(const Ptr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ptr& operator=(Ptr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ptr() { reset(); }

  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For the out parameters of creating calls: drops what is held and hands out the slot.
  T** out() {
    reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

class Device;

class Resource : public Object {
 public:
  virtual ResourceType GetType() const = 0;
};

// One 2D image: a back buffer, a render target, a depth-stencil surface, an offscreen plain surface,
// or one level (of one face) of a texture.
class Surface : public Resource {
 public:
  ResourceType GetType() const override { return ResourceSurface; }
  virtual Result GetDesc(SurfaceDesc* desc) = 0;
  // rect none: the whole surface.
  virtual Result LockRect(LockedRect* locked, const Rect* rect, std::uint32_t flags) = 0;
  virtual Result UnlockRect() = 0;
};

class BaseTexture : public Resource {
 public:
  virtual std::uint32_t GetLevelCount() = 0;
};

class Texture : public BaseTexture {
 public:
  ResourceType GetType() const override { return ResourceTexture; }
  virtual Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) = 0;
  virtual Result GetSurfaceLevel(std::uint32_t level, Surface** surface) = 0;
  virtual Result LockRect(std::uint32_t level, LockedRect* locked, const Rect* rect, std::uint32_t flags) = 0;
  virtual Result UnlockRect(std::uint32_t level) = 0;
};

class VolumeTexture : public BaseTexture {
 public:
  ResourceType GetType() const override { return ResourceVolumeTexture; }
  virtual Result GetLevelDesc(std::uint32_t level, VolumeDesc* desc) = 0;
  virtual Result LockBox(std::uint32_t level, LockedBox* locked, const Box* box, std::uint32_t flags) = 0;
  virtual Result UnlockBox(std::uint32_t level) = 0;
};

class CubeTexture : public BaseTexture {
 public:
  ResourceType GetType() const override { return ResourceCubeTexture; }
  virtual Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) = 0;
  virtual Result GetCubeMapSurface(CubeFace face, std::uint32_t level, Surface** surface) = 0;
  virtual Result LockRect(CubeFace face, std::uint32_t level, LockedRect* locked, const Rect* rect,
                          std::uint32_t flags) = 0;
  virtual Result UnlockRect(CubeFace face, std::uint32_t level) = 0;
};

class VertexBuffer : public Resource {
 public:
  ResourceType GetType() const override { return ResourceVertexBuffer; }
  virtual Result GetDesc(BufferDesc* desc) = 0;
  // offset and size 0: the whole buffer.
  virtual Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) = 0;
  virtual Result Unlock() = 0;
};

class IndexBuffer : public Resource {
 public:
  ResourceType GetType() const override { return ResourceIndexBuffer; }
  virtual Result GetDesc(BufferDesc* desc) = 0;
  virtual Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) = 0;
  virtual Result Unlock() = 0;
};

class VertexDeclaration : public Object {
 public:
  // Copies the elements, the end element included, into elements (may be none) and their count.
  virtual Result GetDeclaration(VertexElement* elements, std::uint32_t* count) = 0;
};

// Shaders are GLSL 3.30 text. Their constants are the register arrays the device declares for them
// (see ShaderInterface in GLShaders.h); vertex and pixel shaders are joined when first drawn together.
class VertexShader : public Object {};
class PixelShader : public Object {};

class SwapChain : public Object {
 public:
  virtual Result Present() = 0;
  virtual Result GetBackBuffer(std::uint32_t index, BackBufferType type, Surface** surface) = 0;
  virtual Result GetPresentParameters(PresentParameters* params) = 0;
};

class Device : public Object {
 public:
  // --- device and its swap chains ---
  // ResultOk, ResultDeviceLost (not yet resettable) or ResultDeviceNotReset (Reset may be called).
  virtual Result TestCooperativeLevel() = 0;
  virtual Result GetDeviceCaps(Caps* caps) = 0;
  // Every default-pool object and every additional swap chain must be released before a reset.
  virtual Result Reset(PresentParameters* params) = 0;
  virtual Result Present() = 0;  // the device's own swap chain, whole back buffer, its window
  virtual Result GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, BackBufferType type,
                               Surface** surface) = 0;
  virtual Result CreateAdditionalSwapChain(PresentParameters* params, SwapChain** swapChain) = 0;

  // --- resources ---
  virtual Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                               Format format, Pool pool, Texture** texture) = 0;
  virtual Result CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                     std::uint32_t levels, std::uint32_t usage, Format format, Pool pool,
                                     VolumeTexture** texture) = 0;
  virtual Result CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format format,
                                   Pool pool, CubeTexture** texture) = 0;
  virtual Result CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                                    VertexBuffer** buffer) = 0;
  virtual Result CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format, Pool pool,
                                   IndexBuffer** buffer) = 0;
  virtual Result CreateRenderTarget(std::uint32_t width, std::uint32_t height, Format format,
                                    MultiSampleType multiSample, std::uint32_t quality, bool lockable,
                                    Surface** surface) = 0;
  virtual Result CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                           MultiSampleType multiSample, std::uint32_t quality, bool discard,
                                           Surface** surface) = 0;
  virtual Result CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format, Pool pool,
                                             Surface** surface) = 0;
  // Copies a render target (or back buffer) into a system-memory surface of the same size and format.
  virtual Result GetRenderTargetData(Surface* renderTarget, Surface* destination) = 0;

  // --- targets and viewport ---
  virtual Result SetRenderTarget(std::uint32_t index, Surface* surface) = 0;
  virtual Result GetRenderTarget(std::uint32_t index, Surface** surface) = 0;
  virtual Result SetDepthStencilSurface(Surface* surface) = 0;
  virtual Result GetDepthStencilSurface(Surface** surface) = 0;  // ResultNotAvailable without one
  virtual Result SetViewport(const Viewport* viewport) = 0;
  virtual Result GetViewport(Viewport* viewport) = 0;

  // --- scene ---
  virtual Result BeginScene() = 0;
  virtual Result EndScene() = 0;
  // count 0: the whole viewport. The colour is ARGB.
  virtual Result Clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, Color color, float z,
                       std::uint32_t stencil) = 0;

  // --- fixed-function state ---
  virtual Result SetTransform(TransformState state, const Matrix* matrix) = 0;
  virtual Result GetTransform(TransformState state, Matrix* matrix) = 0;
  virtual Result SetMaterial(const Material* material) = 0;
  virtual Result SetLight(std::uint32_t index, const Light* light) = 0;
  virtual Result LightEnable(std::uint32_t index, bool enable) = 0;
  virtual Result SetRenderState(RenderState state, std::uint32_t value) = 0;
  virtual Result GetRenderState(RenderState state, std::uint32_t* value) = 0;
  virtual Result SetTexture(std::uint32_t sampler, BaseTexture* texture) = 0;
  virtual Result SetTextureStageState(std::uint32_t stage, TextureStageState type, std::uint32_t value) = 0;
  virtual Result SetSamplerState(std::uint32_t sampler, SamplerState type, std::uint32_t value) = 0;
  virtual Result SetNPatchMode(float segments) = 0;

  // --- vertices ---
  virtual Result CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** declaration) = 0;
  virtual Result SetVertexDeclaration(VertexDeclaration* declaration) = 0;
  virtual Result SetFVF(std::uint32_t fvf) = 0;
  // Stride 0 makes every vertex of a draw read the same record (the instance stream).
  virtual Result SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset,
                                 std::uint32_t stride) = 0;
  virtual Result SetIndices(IndexBuffer* buffer) = 0;

  // --- shaders ---
  virtual Result CreateVertexShader(const char* source, VertexShader** shader) = 0;
  virtual Result SetVertexShader(VertexShader* shader) = 0;
  virtual Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t vec4Count) = 0;
  virtual Result SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t int4Count) = 0;
  virtual Result SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t boolCount) = 0;
  virtual Result CreatePixelShader(const char* source, PixelShader** shader) = 0;
  virtual Result SetPixelShader(PixelShader* shader) = 0;
  virtual Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t vec4Count) = 0;
  virtual Result SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* data, std::uint32_t int4Count) = 0;
  virtual Result SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* data, std::uint32_t boolCount) = 0;

  // --- draws ---
  virtual Result DrawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) = 0;
  virtual Result DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t minIndex,
                                      std::uint32_t numVertices, std::uint32_t startIndex,
                                      std::uint32_t primitiveCount) = 0;
  // From user memory; afterwards stream 0 and the index buffer are unset.
  virtual Result DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                                 std::uint32_t stride) = 0;
  virtual Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t minIndex, std::uint32_t numVertices,
                                        std::uint32_t primitiveCount, const void* indices, Format indexFormat,
                                        const void* vertices, std::uint32_t stride) = 0;

  // --- hardware cursor ---
  // The image is an A8R8G8B8 surface of at most 32 x 32 texels; none takes the device's image away
  // (the system's arrow shows).
  virtual Result SetCursorProperties(std::uint32_t hotSpotX, std::uint32_t hotSpotY, Surface* image) = 0;
  virtual void SetCursorPosition(std::int32_t x, std::int32_t y, std::uint32_t flags) = 0;
  // Returns whether the cursor was shown before.
  virtual bool ShowCursor(bool show) = 0;
};

// The graphics system object: format checks and device creation.
class Direct3D : public Object {
 public:
  virtual Result CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat, std::uint32_t usage,
                                   ResourceType resourceType, Format format) = 0;
  virtual Result GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) = 0;
  // focusWindow and params->DeviceWindow as in the renderer: the presentation window is DeviceWindow,
  // or focusWindow when that is none.
  virtual Result CreateDevice(std::uint32_t adapter, DeviceType type, WindowHandle focusWindow,
                              std::uint32_t behaviorFlags, PresentParameters* params, Device** device) = 0;
};

}  // namespace gfx
