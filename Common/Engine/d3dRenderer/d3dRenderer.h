#pragma once
// The main renderer (kind 1), the back end the game draws through: the device-shaped renderer over
// the gfx device layer. It owns the graphics system and the device, the views (one per window; the
// first makes the device), the registries of every device resource it made (textures, effects,
// meshes), the render-target stack, the shadow map and its pass, the frame-capture target, the
// default colouring effect, the text drawer, the cursor set and the instance streams, and every
// state it sets goes through its device state cache.
//
// Device loss: before a reset every resource the device loses is released, in a fixed order, and
// after it they are made again in a fixed order, each exactly once, and the registered restore
// handler is told. While a lost device cannot be reset, CheckDevice answers false (the frame is
// skipped) and tries again at its next call, once per call, until the reset works; no frame draws
// with the resources released.
//
// The renderer is made by CreateRenderer(1) and must be the global renderer when it is initialised
// (its default resources are textures and effects that find their renderer there). Everything runs
// on the main thread. Device resources that outlive the renderer are cut loose from it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Engine/d3dInstStream/d3dInstanceStream.h"
#include "Engine/d3dRenderer/CursorSet.h"
#include "Engine/d3dRenderer/d3dDeviceContext.h"
#include "Engine/d3dRenderer/d3dStateManager.h"
#include "Engine/d3dView/d3dView.h"
#include "Engine/render/Registry.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/ViewsContainer.h"

namespace render {

class ColoringEffect;
class ColoringEffectInstance;

namespace d3dRender {

class d3dBaseTextureImpl;
class d3dEffect;
class d3dNullTexture;
class d3dTextDrawImpl;

// Makes the graphics system the renderer initialises on, from the version number the renderer asks
// for; none when it cannot be had. The default makes the OpenGL one, on the platform window layer's
// windows (headless on EGL for no window).
using Direct3DFactory = std::function<gfx::Direct3D*(int sdkVersion)>;
// Installs a factory (an empty one: the default) and returns the one before. For tests and tools.
Direct3DFactory SetDirect3DFactory(Direct3DFactory factory);

// What the mesh registry asks of a mesh across a device reset.
class d3dMeshResource {
 public:
  virtual ~d3dMeshResource() = default;
  // Whether its buffers are lost with the device (dynamic buffers of the default pool).
  virtual bool IsDefaultPool() const = 0;
  virtual void ReleaseBuffers() = 0;
  virtual void RecreateBuffers() = 0;
  // The renderer is going away: the buffers are released and the renderer is no longer reached.
  virtual void DetachRenderer() = 0;
};

// One saved target binding: the colour and depth surfaces and the viewport to return to, and the
// surfaces that were bound in their place (the binding's own references, dropped by the restore).
struct RenderTargetState {
  gfx::Ptr<gfx::Surface> colour, depth;
  ViewportTL viewport = MakeViewportTL(0, 0, 1, 1, 0.0f, 1.0f);
  gfx::Ptr<gfx::Surface> boundColour, boundDepth;
};

class d3dRenderer : public Renderer {
 public:
  d3dRenderer();
  ~d3dRenderer() override;

  // ---- the interface's operations

  void WaitDeviceRestore() override;
  void InitRendererShared(RenderWindow& window, const ViewParams& params, RenderWindow& second) override;
  void InitRenderer(RenderWindow& window, const ViewParams& params) override;
  void ToggleWindowMode() override;
  int CreateView(RenderWindow& window, const ViewParams& params) override;
  void DestroyView(int view) override;
  void ResizeView(int view, int width, int height) override;
  void Clear(int flags, const ColorValue& color, float depth, int stencil) override;
  int SetCurrentView(int view, bool force) override;
  // The current view's back buffer as an image file written through the file-system root; the
  // texture handle is not used.
  void SaveViewSurface(const std::wstring& fileName, int fileFormat, TexturePtr texture) override;
  void SetViewport(const Viewport& viewport) override;
  Viewport GetViewport() const override;
  void ClearDevice(int flags, const ColorValue& color, float depth, int stencil) override;
  void Present() override;
  void BeginScene() override;
  void EndScene() override;
  bool CheckDevice() override;
  void SetCamera(Camera* camera) override;
  void SetLightCamera(Light* light) override { lightCamera_ = light; }
  int ToBlendFactor(int factor) const override;
  int ToCullMode(int mode) const override;
  void SetFog(const FogParameters& fog) override;
  void EnableFog(bool enable) override;
  bool IsFogEnabled() const override;
  void CreateTextureImpl(TextureImplPtr& out, const TextureDesc& description, TextureDataPtr data) override;
  void CreateTextureImplFrom(TextureImplPtr& out, const std::wstring& fileName, const poly::PolyContext& context,
                             TextureDataPtr data) override;
  void CreateTextureImplShared(TextureImplPtr& out, const std::wstring& fileName, TextureDataPtr data) override;
  bool IsTextureFormatSupported(int format) override;
  bool GetTextureFormatSupport(int format) override;
  void DumpTexture(TexturePtr texture) override;
  void ReloadTexture(TexturePtr texture) override;
  int GetTextureSurfaceData(SurfaceData& out, TexturePtr texture, const Rect* rect, int width, int height,
                            int fitMode, const SurfaceSelector& selector) override;
  void CreateTextureFromData(TexturePtr& out, const std::vector<TexturePtr>& textures,
                             const TextureDesc& description) override;
  void ResetTextureStages() override;
  void BeginShadowMap(const SurfaceSelector& selector) override;
  void EndShadowMap() override;
  void SetRenderTarget(TexturePtr texture, const SurfaceSelector& selector) override;
  void RestoreRenderTarget() override;
  void CreateScreenShotTarget(const ViewParams& params) override;
  void ReleaseScreenShotTarget() override;
  void BeginScreenShot(bool enable) override;
  void EndScreenShot(bool enable) override;
  // With a capture target and useTarget set, the target as an image file written through the
  // file-system root; otherwise SaveViewSurface. The texture handle is not used.
  void SaveScreenShot(bool useTarget, const std::wstring& fileName, int fileFormat, TexturePtr texture) override;
  int CreateScreenShotView(RenderWindow& window, const ViewParams& params) override;
  void GetRenderTargetData(SurfaceData& out, TexturePtr texture) override;
  TLParams GetTLParams() const override;
  // Meshes and drawing (d3dRendererDraw.cpp).
  // A d3dMesh for the owner; any failure becomes "RenderMesh:: Allocation failed ".
  void CreateRenderMesh(RenderMeshPtr& out, MeshOwnerProxy* owner) override;
  void SetMesh(RenderMeshPtr mesh) override;
  void SetMeshStream(RenderMeshPtr mesh, int stream) override;
  void DrawSubset(RenderMeshPtr mesh, const geometry::DrawRange& range) override;
  void DrawUserPrimitives(const geometry::Mesh& mesh, const geometry::DrawRange& range) override;
  void DrawUserIndexed(const geometry::Mesh& mesh, const geometry::DrawRange& range) override;
  void AuxDrawMesh(const AuxSubBatch& subBatch) override;
  void DrawGeometryMesh(geometry::Mesh& mesh, EffectInstance& instance) override;
  // The default colouring instance with the colour, the first parameter and the matrix. A queued
  // draw keeps its instance until the end of the scene, so in the deferred mode each call of a scene
  // draws with an instance of its own (the default's other parameters copied).
  void DrawColoredMesh(MeshInterfacePtr mesh, const ColorValue& color, float parameter,
                       const math::mat4x4& world) override;
  // Drawn at once through the fixed-function path, then outlined in white.
  void DrawTexturedQuad(const math::vec3& centre, float halfWidth, float halfHeight, const math::vec3& direction,
                        TexturePtr texture) override;
  // Auxiliary primitives, queued in the auxiliary draw queue and drawn at EndScene.
  void DrawLine(const math::vec3& from, const math::vec3& to, const ColorValue& color,
                const math::mat4x4& world) override;
  void DrawTriangle(const math::vec3& a, const math::vec3& b, const math::vec3& c, const ColorValue& color,
                    const math::mat4x4& world) override;
  void DrawPoint(const math::vec3& point, const ColorValue& color, const math::mat4x4& world) override;
  void DrawPolyline(const math::vec3* points, int count, const ColorValue& color, const math::mat4x4& world) override;
  // Pairs of points; the last point of an odd count has no partner and is left out.
  void DrawLineList(const math::vec3* points, int count, const ColorValue& color, const math::mat4x4& world) override;
  void DrawPolygon(const geometry::Mesh& mesh, const ColorValue& color, int mode, const math::mat4x4& world) override;
  // Vertex declarations: element types above 5 and usages above 10 (or below 0) are refused, traced
  // as "Failed to create declaration", and the holder stays empty.
  void CreateVertexDeclaration(VertexDeclarationDesc& description) override;
  void SetVertexDeclaration(VertexDeclaration* declaration) override;
  void ReleaseInstanceStream(VertexDeclaration*& holder) override;
  // Cursors, through the cursor set.
  bool RegisterCursor(int id, const CursorDesc& description) override;
  bool UnregisterCursor(int id) override;
  int SetCursor(int id) override;
  bool ShowCursor(bool show) override;
  void SetCursorPosition(int x, int y) override;
  bool HasCursor() const override;
  // Remembers the id and its start time; an unregistered id forgets the current software cursor.
  void DrawCursor(int id, int x, int y, float time) override;
  InstanceStreamImpl* CreateInstanceStream(int size) override;
  void GetInstanceStream(InstanceStreamImpl* stream) override;
  void SetInstanceStream(InstanceStreamImpl* stream, int streamIndex, int offset) override;
  void RestoreRenderStates() override;
  int GetMaxTextureWidth() const override;
  TextDrawImpl* GetTextDraw() override;
  void LoadEffectImpl(EffectImplPtr& out, const std::wstring& name) override;

  // ---- the back end's own operations

  // The effect whose parameter changes the state cache commits before each draw.
  virtual void SetStateManagerEffect(fx::Effect* effect);
  virtual void CommitStates();
  // Reads the file through the context; failures are logged. Returns 0.
  virtual int LoadSurfaceFromFile(const std::wstring& path, const poly::PolyContext& context);
  virtual std::wstring GetName() const;
  // Whether the device takes the format as a depth-stencil surface, a depth-stencil texture, a
  // render-target surface, a render-target texture.
  virtual bool IsDepthSurfaceFormatSupported(int format);
  virtual bool IsDepthTextureFormatSupported(int format);
  virtual bool IsRenderTargetSurfaceFormatSupported(int format);
  virtual bool IsRenderTargetTextureFormatSupported(int format);

  // The texture type of a file's bytes: 3 (cube) or 2 (volume) for DDS files saying so, else 1
  // (also for bytes too short to hold a DDS header).
  static int GetDdsTextureType(const void* bytes, std::size_t size);
  // Writes the level's description and, as far as it can be read, its texels to the debugger.
  void TraceTextureLevel(gfx::Texture& texture, unsigned level);

  // Texture read-back pieces, in their own right for the drawing code and tests.
  // The source and destination rectangles of a copy from a SW x SH surface (see the fit modes of
  // GetTextureSurfaceData): 0 crops the source to the destination's aspect, 1 shrinks the destination
  // to the source's, anything else stretches. Width and height -1 take the source's.
  static void ComputeCopyRects(int sourceWidth, int sourceHeight, const Rect* requested, Rect& source,
                               Rect& destination, int& width, int& height, int fitMode);
  // A region of a surface, or of one slice of a volume level, as A8R8G8B8 texels in a new block.
  void ReadSurfaceARGB(SurfaceData& out, gfx::Surface* surface, const Rect* rect, int width, int height,
                       int fitMode);
  void ReadVolumeSliceARGB(SurfaceData& out, gfx::VolumeTexture* volume, const Rect* rect, int width, int height,
                           int fitMode, const SurfaceSelector& selector);

  // Device loss, in the fixed orders; each does nothing when the resources are already where it
  // would put them.
  void ReleaseDeviceResources();
  void RestoreDeviceResources();
  bool AreResourcesReleased() const { return resourcesReleased_; }  // For tests.

  // Registries: resources enter when made and leave in their destructors.
  void Register(d3dBaseTextureImpl& texture);
  void Unregister(d3dBaseTextureImpl& texture);
  void Register(d3dEffect& effect);
  void Unregister(d3dEffect& effect);
  void Register(d3dMeshResource& mesh);
  void Unregister(d3dMeshResource& mesh);
  const ResourceRegistry<d3dBaseTextureImpl>& GetTextureRegistry() const { return textures_; }  // For tests.
  const ResourceRegistry<d3dEffect>& GetEffectCache() const { return effectCache_; }  // For tests.

  gfx::Device* GetDevice() const { return device_.get(); }
  gfx::Direct3D* GetDirect3D() const { return d3d_.get(); }
  const d3dDeviceContextPtr& GetDeviceContext() const { return context_; }
  d3dStateManager& GetStateManager() { return stateManager_; }
  CursorSet& GetCursorSet() { return cursors_; }  // For tests.
  d3dView* GetView(int id) const { return views_.Find(id); }
  std::size_t GetRenderTargetDepth() const { return targets_.size(); }  // For tests.
  bool HasScreenShotTarget() const { return screenShotTarget_; }  // For tests.
  gfx::Surface* GetScreenShotSurface() const { return screenShot_.colour.get(); }  // For tests.
  ColoringEffect* GetDefaultColoringEffect() const { return defaultColoring_; }  // For tests.
  ColoringEffectInstance* GetDefaultColoringInstance() const { return defaultColoringInstance_.get(); }
  // The current software cursor's id (-1 none).
  int GetSoftwareCursorId() const { return softwareCursorId_; }  // For tests.
  // The device texture a texture draws with: its own, or the null texture for none.
  gfx::BaseTexture* GetDeviceTexture(const TexturePtr& texture) const;
  // Whether a failed reset left the device waiting for CheckDevice to try again.
  bool IsResetPending() const { return resetPending_; }  // For tests.

 protected:
  // Made once the device exists, in this order: the batch queue, the state cache's device, the null
  // texture, the shadow map, the default font, the text drawer, the default colouring instance.
  void CreateDefaultResources();

 private:
  void Initialise(RenderWindow& window, const ViewParams& params, RenderWindow* second, int line);
  d3dView* CurrentView() const { return views_.Find(currentView_); }
  d3dView* DeviceView() const;
  // Releases, resets and restores; ResetFailed when the reset does not work.
  void Recover();
  // Drops what the device holds of the resources about to be released: the render-target stack's
  // bindings, the textures, streams and indices bound.
  void UnbindDeviceObjects();
  void PushTarget(gfx::Ptr<gfx::Surface> colour, gfx::Ptr<gfx::Surface> depth, const ViewportTL& viewport);
  void BindViewport(const ViewportTL& viewport);
  bool CheckFormat(std::uint32_t usage, gfx::ResourceType type, int format);
  void ReleaseDefaultResources();
  // Draws the auxiliary batches with pass 0 of the default colouring effect.
  void FlushAuxDrawQueue();
  // The sub-batch of the type for the colour, the matrix and the current auxiliary state.
  AuxSubBatch& AuxTarget(int type, const ColorValue& color, const math::mat4x4& world);
  void TextureFromFile(TextureImplPtr& out, const std::wstring& fileName, const poly::PolyContext* context,
                       const TextureDataPtr& data);

  d3dInstanceStreamSet streams_;
  std::vector<RenderTargetState> targets_;
  gfx::Ptr<gfx::Direct3D> d3d_;
  gfx::Ptr<gfx::Device> device_;
  d3dDeviceContextPtr context_;
  ViewsContainer<d3dView> views_;
  ResourceRegistry<d3dBaseTextureImpl> textures_;
  ResourceRegistry<d3dEffect> effectCache_;
  ResourceRegistry<d3dMeshResource> meshes_;
  ColoringEffect* defaultColoring_ = nullptr;  // the default instance's effect
  std::unique_ptr<ColoringEffectInstance> defaultColoringInstance_;
  // The instances of the coloured meshes queued in this scene, kept for the next scenes.
  std::vector<std::unique_ptr<ColoringEffectInstance>> coloredMeshInstances_;
  std::size_t coloredMeshesQueued_ = 0;
  struct ScreenShotState : RenderTargetState {
    ViewParams params;
  } screenShot_;
  std::unique_ptr<d3dTextDrawImpl> textDraw_;
  CursorSet cursors_;
  d3dStateManager stateManager_;
  boost::intrusive_ptr<d3dNullTexture> nullTexture_;
  WindowHandle savedForeground_ = nullptr;  // the foreground window before full screen
  int softwareCursorId_ = -1;
  float softwareCursorStart_ = 0.0f;
  bool hasCursor_ = false;
  bool resourcesReleased_ = false;
  bool screenShotTarget_ = false;
  bool resetPending_ = false;
};

}  // namespace d3dRender
}  // namespace render
