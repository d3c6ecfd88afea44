#pragma once
// The one drawing interface of the program. Terrain, objects, models, particles, the GUI, the HUD,
// text and cursors all draw through a Renderer and never through a graphics API. One renderer exists
// per process: CreateRenderer makes it at start-up and keeps it in the global renderer pointer, which
// every user reads from the main thread; DestroyRenderer deletes it at shut-down (and between tests).
//
// Back ends: the null renderer (kind 0, draws nothing but keeps every piece of bookkeeping), the
// Direct3D-shaped main renderer (kind 1) and the OpenGL one (kind 2). The base class implements once
// what all share: queued text through the font manager, the on-screen log, the system cursors, the
// auxiliary shapes built from the back end's lines and triangles, the effect registry, screen
// projection, and the deferred or immediate mesh draw.
//
// An operation a back end does not provide raises ApiDependentError in the base with the operation's
// text; a back end overrides every operation its users call. Operations on views, textures and
// cursors with ids or handles that name nothing do nothing. Lifetimes: the camera, the light and
// effect instances handed over are not owned; resources are counted handles.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/render/Registry.h"
#include "Engine/render/RenderFwd.h"
#include "Engine/render/RenderTypes.h"
#include "Foundation/math/Matrix.h"

namespace math {
struct box;
struct plane;
}  // namespace math

namespace render {

class ShadowMapRef;

// Told after the device was restored, to re-create what the game keeps on the device.
class RestoreResourceHandler {
 public:
  virtual ~RestoreResourceHandler();
  virtual void Restore() = 0;
};

class Renderer {
 public:
  enum Kind { NullKind = 0, Direct3DKind = 1, OpenGLKind = 2 };
  // Bits of Clear and ClearDevice.
  enum ClearFlags { ClearColor = 1, ClearDepth = 2, ClearStencil = 4 };

  explicit Renderer(int kind);
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // ---- virtual operations, in slot order

  // State and lifecycle.
  virtual ~Renderer();
  // Releases the device resources and retries restoring the device until it works.
  virtual void WaitDeviceRestore();
  // As InitRenderer, on a device that shares the second window.
  virtual void InitRendererShared(RenderWindow& window, const ViewParams& params, RenderWindow& second);
  // Makes the device and the main view for the window; selects the main view and sets ready.
  virtual void InitRenderer(RenderWindow& window, const ViewParams& params);
  virtual void SetViewParams(const ViewParams& params);  // the full-screen parameters
  virtual void GetViewParams(ViewParams& out) const;
  virtual void ToggleWindowMode();
  virtual bool IsWindowed() const;
  virtual int GetMainView() const;
  // Views.
  // An additional view of the device; its id. CreateViewError when it cannot be made.
  virtual int CreateView(RenderWindow& window, const ViewParams& params);
  virtual void DestroyView(int view);
  virtual void ResizeView(int view, int width, int height);
  // Clears the current view: colour, depth and stencil by the ClearFlags bits.
  virtual void Clear(int flags, const ColorValue& color, float depth, int stencil) = 0;
  // Makes the view the drawing target and returns the previous id. The current id without force only
  // re-applies its viewport; an id that names no view changes nothing and returns the current id.
  virtual int SetCurrentView(int view, bool force);
  virtual void SaveViewSurface(const std::wstring& fileName, int fileFormat, TexturePtr texture);
  virtual void SetViewport(const Viewport& viewport);
  // The current view's viewport: the screen size text, the screen log, projection and screen-space
  // effects use.
  virtual Viewport GetViewport() const = 0;
  virtual void ClearDevice(int flags, const ColorValue& color, float depth, int stencil);
  virtual void Present();
  // The frame.
  virtual void BeginScene();
  // Draws what the frame queued (deferred meshes, auxiliary geometry, text, the screen log) and ends
  // the scene.
  virtual void EndScene();
  // Whether the device can draw; false while it stays lost, and the frame is skipped.
  virtual bool CheckDevice();
  virtual bool CanRender() const;
  // Cameras.
  virtual void SetCamera(Camera* camera);
  virtual void SetLightCamera(Light* light);
  virtual Camera* GetCamera() const;
  virtual Light* GetLightCamera() const;
  // The program's blend factors 0..14 and cull modes as the device's values.
  virtual int ToBlendFactor(int factor) const;
  virtual int ToCullMode(int mode) const;
  // Fog.
  virtual void SetFog(const FogParameters& fog);
  virtual void EnableFog(bool enable);
  virtual bool IsFogEnabled() const;
  // Meshes.
  // The back end's render mesh for a mesh; its buffers are made by RenderMesh::Create.
  virtual void CreateRenderMesh(RenderMeshPtr& out, MeshOwnerProxy* owner);
  // DrawMesh over the mesh's whole range; nothing for an empty handle.
  virtual void DrawMeshInstance(MeshInterfacePtr mesh, EffectInstance& instance);
  // Nothing for an empty handle, a mesh without vertices or a range without primitives. Deferred:
  // queued in the batch queue, if the back end made one (the instance must live until the end of the
  // scene). Immediate: the mesh binds the range, the effect begins, the instance applies, each pass
  // draws, the effect ends.
  virtual void DrawMesh(MeshInterfacePtr mesh, const geometry::DrawRange& range, EffectInstance& instance);
  virtual void SetMesh(RenderMeshPtr mesh);
  virtual void SetMeshStream(RenderMeshPtr mesh, int stream);
  virtual void DrawSubset(RenderMeshPtr mesh, const geometry::DrawRange& range);
  virtual void DrawUserPrimitives(const geometry::Mesh& mesh, const geometry::DrawRange& range);
  // Textures.
  // By the description's usage: 0 static, 1 dynamic, 2 and 4 render target or shadow map; other
  // usages give an empty handle.
  virtual void CreateTextureImpl(TextureImplPtr& out, const TextureDesc& description, TextureDataPtr data);
  // The implementation of a texture file read through the context, shared by file name.
  virtual void CreateTextureImplFrom(TextureImplPtr& out, const std::wstring& fileName,
                                     const poly::PolyContext& context, TextureDataPtr data);
  // The same, the file read through the file-system root.
  virtual void CreateTextureImplShared(TextureImplPtr& out, const std::wstring& fileName, TextureDataPtr data);
  virtual bool ReservedQueryA(int format);
  virtual bool ReservedQueryB(int format);
  virtual bool ReservedQueryC(int format);
  virtual bool ReservedQueryD(int format);
  virtual bool IsTextureFormatSupported(int format);
  virtual bool GetTextureFormatSupport(int format);
  virtual void DumpTexture(TexturePtr texture);
  // Reads a static texture's file again into its implementation.
  virtual void ReloadTexture(TexturePtr texture);
  virtual void ReservedHook();
  // Copies a region of one surface into a new block of texels the caller frees with
  // ReleaseTextureData; width and height -1 take the region's size. Returns the copy's result.
  virtual int GetTextureSurfaceData(SurfaceData& out, TexturePtr texture, const Rect* rect, int width,
                                    int height, int fitMode, const SurfaceSelector& selector);
  // A texture of the description whose slices are the listed textures, resampled.
  virtual void CreateTextureFromData(TexturePtr& out, const std::vector<TexturePtr>& textures,
                                     const TextureDesc& description);
  virtual void ResetTextureStages();
  // Releases a declaration holder made by CreateVertexDeclaration and clears the pointer.
  virtual void ReleaseInstanceStream(VertexDeclaration*& holder);
  // Shadow pass and render targets.
  virtual void BeginShadowMap(const SurfaceSelector& selector);
  virtual void EndShadowMap();
  virtual void SetRenderTarget(TexturePtr texture, const SurfaceSelector& selector);
  virtual void RestoreRenderTarget();
  // Frame capture.
  virtual void CreateScreenShotTarget(const ViewParams& params);
  virtual void ReleaseScreenShotTarget();
  virtual void BeginScreenShot(bool enable);
  virtual void EndScreenShot(bool enable);
  virtual void SaveScreenShot(bool useTarget, const std::wstring& fileName, int fileFormat, TexturePtr texture);
  virtual int CreateScreenShotView(RenderWindow& window, const ViewParams& params);
  // Cursors drawn by the device.
  virtual bool RegisterCursor(int id, const CursorDesc& description);
  virtual bool UnregisterCursor(int id);
  virtual int SetCursor(int id);  // returns the previous id
  virtual bool ShowCursor(bool show);  // returns whether it was shown
  virtual void SetCursorPosition(int x, int y);
  virtual bool HasCursor() const;
  // Hints nothing reads but GetModeHint.
  virtual void SetRangeHint(int first, int second);
  virtual int GetModeHint() const;
  virtual void SetModeHint(int hint);
  virtual void ReservedPairHook(int first, int second);
  // Auxiliary shapes, built in the base from DrawLine, DrawTriangle and DrawPolyline.
  virtual void DrawBox(const math::box& box, const ColorValue& color, const math::mat4x4& world);
  virtual void DrawBoxSolid(const math::box& box, const ColorValue& color, const math::mat4x4& world);
  virtual void DrawBoxFull(const math::box& box, const ColorValue& faceColor, const ColorValue& edgeColor,
                           const math::mat4x4& world);
  // Auxiliary primitive: queues one line.
  virtual void DrawLine(const math::vec3& from, const math::vec3& to, const ColorValue& color,
                        const math::mat4x4& world);
  virtual void DrawSegmentScaled(const math::vec3& p, const math::vec3& q, const ColorValue& color,
                                 const math::mat4x4& world);
  virtual void DrawLinePair(const math::vec3 points[2], const ColorValue& color, const math::mat4x4& world);
  virtual void DrawRay(const math::vec3& origin, const math::vec3& direction, const ColorValue& color,
                       const math::mat4x4& world);
  // Frustum corners: the near quad's four, then the far quad's in the same order.
  virtual void DrawFrustumEdges(const math::vec3 corners[8], const ColorValue& color, const math::mat4x4& world);
  virtual void DrawFrustumFaces(const math::vec3 corners[8], const ColorValue& color, const math::mat4x4& world);
  virtual void DrawFrustum(const math::vec3 corners[8], const ColorValue& faceColor, const ColorValue& edgeColor,
                           const math::mat4x4& world);
  virtual void DrawAxis(const math::vec3& point, float length, const math::mat4x4& world);
  virtual void DrawAxes(const math::mat4x4& world);
  virtual void DrawArrow(const math::vec3& apex, const math::vec3& direction, float radius, int segments,
                         const ColorValue& faceColor, const math::mat4x4& world, const ColorValue& edgeColor);
  // Auxiliary primitive: queues one filled triangle.
  virtual void DrawTriangle(const math::vec3& a, const math::vec3& b, const math::vec3& c, const ColorValue& color,
                            const math::mat4x4& world);
  virtual void DrawTriangleOutlined(const math::vec3& a, const math::vec3& b, const math::vec3& c,
                                    const ColorValue& faceColor, const math::mat4x4& world,
                                    const ColorValue& edgeColor);
  virtual void DrawPlane(const math::plane& plane, const ColorValue& color, const math::mat4x4& world,
                         float halfSize);
  virtual void DrawCircleAt(const math::vec3& normal, float radius, float startAngle, float endAngle, int segments,
                            const ColorValue& color, const math::mat4x4& world);
  virtual void DrawCircle(const math::vec3& centre, const math::vec3& normal, float radius, float startAngle,
                          float endAngle, int segments, const ColorValue& color, const math::mat4x4& world);
  virtual void DrawCircleFlat(const math::vec3& normal, float radius, int segments, const ColorValue& color,
                              const math::mat4x4& world);
  virtual void DrawCircleCentred(const math::vec3& centre, const math::vec3& normal, float radius, int segments,
                                 const ColorValue& color, const math::mat4x4& world);
  virtual void DrawRing(float radius, float startAngle, float endAngle, int segments, const ColorValue& color,
                        const math::mat4x4& world);
  virtual void DrawTexturedQuad(const math::vec3& centre, float halfWidth, float halfHeight,
                                const math::vec3& direction, TexturePtr texture);
  virtual void DrawColoredMesh(MeshInterfacePtr mesh, const ColorValue& color, float parameter,
                               const math::mat4x4& world);
  // Auxiliary primitives: a mesh's primitives, a polyline, pairs of points, one point.
  virtual void DrawPolygon(const geometry::Mesh& mesh, const ColorValue& color, int mode, const math::mat4x4& world);
  virtual void DrawPolyline(const math::vec3* points, int count, const ColorValue& color, const math::mat4x4& world);
  virtual void DrawLineList(const math::vec3* points, int count, const ColorValue& color, const math::mat4x4& world);
  virtual void DrawPoint(const math::vec3& point, const ColorValue& color, const math::mat4x4& world);
  // Draws one auxiliary sub-batch from memory.
  virtual void AuxDrawMesh(const AuxSubBatch& subBatch);
  virtual void DrawGeometryMesh(geometry::Mesh& mesh, EffectInstance& instance);
  virtual void DrawUserIndexed(const geometry::Mesh& mesh, const geometry::DrawRange& range);
  virtual void GetRenderTargetData(SurfaceData& out, TexturePtr texture);
  // The current view's screen-space parameters.
  virtual TLParams GetTLParams() const;
  // Instanced drawing.
  virtual void CreateVertexDeclaration(VertexDeclarationDesc& description);
  virtual void SetVertexDeclaration(VertexDeclaration* declaration);
  virtual InstanceStreamImpl* CreateInstanceStream(int size);
  // Gives a stream back to the pool.
  virtual void GetInstanceStream(InstanceStreamImpl* stream);
  virtual void SetInstanceStream(InstanceStreamImpl* stream, int streamIndex, int offset);
  virtual void RestoreRenderStates();
  // The software form of a registered cursor at a screen position.
  virtual void DrawCursor(int id, int x, int y, float time);
  virtual int GetMaxTextureWidth() const;
  virtual TextDrawImpl* GetTextDraw();
  // The compiled effect file of the name with ".fx" appended, shared by that name.
  virtual void LoadEffectImpl(EffectImplPtr& out, const std::wstring& name);

  // ---- members every back end shares

  // Text, queued per font and drawn at the end of the scene; the forms without a font name use
  // "Default". Colours are ARGB.
  void DrawText(const std::wstring& text, int x, int y, std::uint32_t color);
  void DrawTextDepth(const std::wstring& text, int x, int y, float z, std::uint32_t color);
  bool DrawTextFont(const std::wstring& text, const std::wstring& font, const math::vec3& position,
                    std::uint32_t color);
  void DrawTextClipped(const std::wstring& text, const std::wstring& font, const math::vec3& position,
                       const TextClipRect& clip, std::uint32_t color);
  void GetTextExtent(const std::wstring& text, int& width, int& height);
  void GetTextExtentFont(const std::wstring& text, const std::wstring& font, int& width, int& height);
  void WrapText(std::wstring& out, const std::wstring& text, const std::wstring& font, int width, int& height,
                wchar_t breakCharacter);
  void WrapTextSimple(std::wstring& out, const std::wstring& text, const std::wstring& font, int width,
                      wchar_t breakCharacter);

  // The on-screen log. Every line is copied to the log file with "SL:", "SL_Warn:", "SL_Err:" or
  // "SL_User%d:". User colours above 5 (and below 0) show and log nothing.
  void ScreenLog(const std::wstring& text);
  void ScreenWarning(const std::wstring& text);
  void ScreenError(const std::wstring& text);
  void ScreenLogUser(const std::wstring& text, int colorIndex);
  void SetupScreenLog(int x, int y, float life);
  void EnableScreenLog(bool enable) { screenLogVisible_ = enable; }
  void ToggleScreenLog() { screenLogVisible_ = !screenLogVisible_; }
  bool IsScreenLogVisible() const { return screenLogVisible_; }  // For tests.
  // Sets a colour for an index 0..5; returns the index.
  int SetScreenLogColor(int colorIndex, std::uint32_t argb);
  render::ScreenLog& GetScreenLog() { return *screenLog_; }

  // The effect registry: every live shared effect, named by its registry name. A named effect whose
  // name is taken is not entered; an unnamed one is appended. Unregistering removes only the effect's
  // own entry.
  void RegisterEffect(BasicEffect& effect);
  void UnregisterEffect(BasicEffect& effect);
  BasicEffect* FindEffect(const std::wstring& name) const;
  const ResourceRegistry<BasicEffect>& GetEffectRegistry() const { return effects_; }  // For tests.

  SystemCursors& GetSystemCursors() { return *systemCursors_; }
  // DrawCursor with the system cursors' current id.
  void DrawCursorAt(int x, int y, float time);

  // Replaces the world-space point by its screen position through the current camera's
  // view-projection and the current viewport's size (its offsets are not added); z becomes the
  // projected depth. Nothing without a camera.
  void ProjectToScreen(math::vec3& point) const;

  // GetTextureSurfaceData of the whole region at its size, stretched.
  int ReadTextureData(SurfaceData& out, TexturePtr texture, const Rect* rect, const SurfaceSelector& selector);
  // Frees the texels GetTextureSurfaceData put into the record and clears its pointer.
  static void ReleaseTextureData(SurfaceData& record);

  // Whether objects hand their rigid single-bone subsets to the instancing batches (on by default);
  // off, every subset draws by itself.
  bool IsInstancingEnabled() const { return instancing_; }
  void EnableInstancing(bool enable) { instancing_ = enable; }  // For tests.

  int GetKind() const { return kind_; }
  // Tells renderers apart over the process's life (a new one may reuse a deleted one's address):
  // whoever keeps lent resources across frames checks it before giving them back.
  std::uint32_t GetSerial() const { return serial_; }
  bool IsReady() const { return ready_; }
  bool IsDeferred() const { return deferred_; }  // For tests.
  int GetCurrentView() const { return currentView_; }  // For tests.
  ShadowMapRef& GetShadowMap() { return *shadowMap_; }
  FontManager& GetFontManager() { return *fontManager_; }  // For tests.
  AuxDrawQueue& GetAuxDrawQueue() { return *auxDrawQueue_; }
  DrawBatchQueue* GetBatchQueue() const { return batchQueue_.get(); }  // For tests.
  void SetRestoreResourceHandler(RestoreResourceHandler* handler) { restoreHandler_ = handler; }
  RestoreResourceHandler* GetRestoreResourceHandler() const { return restoreHandler_; }

 protected:
  // For back ends: whether DrawMesh queues, and the queue it queues in (made by the back end).
  void SetDeferred(bool deferred) { deferred_ = deferred; }  // For tests.
  void SetBatchQueue(std::unique_ptr<DrawBatchQueue> queue);

  int currentView_ = 0;
  int mainView_ = 0;
  int secondMainView_ = 0;
  ViewParams viewParams_;
  Camera* camera_ = nullptr;
  Light* lightCamera_ = nullptr;
  std::unique_ptr<ShadowMapRef> shadowMap_;
  std::unique_ptr<DrawBatchQueue> batchQueue_;
  std::unique_ptr<FontManager> fontManager_;
  int modeHint_ = 2;
  int rangeHint_[2] = {0, 0};
  bool ready_ = false;
  bool windowed_ = false;
  bool deferred_ = true;
  bool instancing_ = true;
  std::uint32_t serial_ = 0;
  std::unique_ptr<AuxDrawQueue> auxDrawQueue_;
  bool screenLogVisible_ = false;
  ResourceRegistry<BasicEffect> effects_;
  const int kind_;
  std::unique_ptr<render::ScreenLog> screenLog_;
  std::unique_ptr<SystemCursors> systemCursors_;
  RestoreResourceHandler* restoreHandler_ = nullptr;
};

// The global renderer, none before CreateRenderer and after DestroyRenderer.
Renderer* GetRenderer();
// Kind 0 makes the null renderer, kind 1 the main renderer, kind 2 the OpenGL one. The result becomes
// the global renderer and is returned. Any other kind makes nothing and returns the current
// global renderer. A renderer that a later call replaces is not destroyed: its owner deletes it.
Renderer* CreateRenderer(int kind);
// What CreateRenderer makes for kinds 0 to 2, in place of the built-in back ends: for tests that watch
// what a program does with its renderer. Null restores the built-in ones. Returns the maker before.
using RendererMaker = Renderer* (*)(int kind);
RendererMaker SetRendererMaker(RendererMaker maker);
// Deletes the global renderer and clears the pointer: the application's shut-down, and the reset
// between tests.
void DestroyRenderer();

}  // namespace render
