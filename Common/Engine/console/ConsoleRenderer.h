#pragma once
// The null back end (renderer kind 0). It opens no device and draws nothing, but keeps everything the
// rest of the program can observe through the renderer interface: views with their sizes and
// viewports, the current view, cameras, texture implementations with their memory, effect
// implementations by name, render meshes with their vertex and index memory, and cursor ids. A program
// on it behaves as on a real back end except that frames stay empty; it runs without a display.
//
// Its resources register with it when made and leave in their destructors. Resources still held when
// the renderer is destroyed are cut loose from it: their later destructors no longer reach it.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/render/Registry.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/ViewsContainer.h"

namespace render {

class ConsoleMesh;
class ConsoleTextureImpl;
class ConsoleEffectImpl;

// One view: its viewport (10 x 10 until sized) and screen-space parameters.
struct ConsoleView {
  Viewport ViewportRect{0, 0, 10, 10, 0.0f, 1.0f};
  TLParams TL = MakeTLParams(10, 10);

  void Resize(int width, int height);
};

// A mesh drawn with an effect: the effect's registry name (empty for an unnamed one), the mesh's
// vertex count and the number of vertices the draw covered.
struct ConsoleDraw {
  std::wstring Effect;
  int Vertices = 0;
  int RangeVertices = 0;
};

class ConsoleRenderer : public Renderer {
 public:
  ConsoleRenderer();
  ~ConsoleRenderer() override;

  void InitRendererShared(RenderWindow& window, const ViewParams& params, RenderWindow& second) override;
  void InitRenderer(RenderWindow& window, const ViewParams& params) override;
  bool IsWindowed() const override { return true; }
  int CreateView(RenderWindow& window, const ViewParams& params) override;
  void DestroyView(int view) override;
  void ResizeView(int view, int width, int height) override;
  void Clear(int flags, const ColorValue& color, float depth, int stencil) override;
  int SetCurrentView(int view, bool force) override;
  Viewport GetViewport() const override;
  // Empties what the frame queued: nothing here draws it, and a long run must not grow. The draws of
  // the scene become the last scene's.
  void EndScene() override;
  bool CanRender() const override { return ready_; }
  void SetCamera(Camera* camera) override { camera_ = camera; }
  void SetLightCamera(Light* light) override { lightCamera_ = light; }
  int ToBlendFactor(int factor) const override { return factor; }
  void CreateRenderMesh(RenderMeshPtr& out, MeshOwnerProxy* owner) override;
  void DrawMeshInstance(MeshInterfacePtr mesh, EffectInstance& instance) override;
  void DrawMesh(MeshInterfacePtr mesh, const geometry::DrawRange& range, EffectInstance& instance) override;
  void CreateTextureImpl(TextureImplPtr& out, const TextureDesc& description, TextureDataPtr data) override;
  void CreateTextureImplFrom(TextureImplPtr& out, const std::wstring& fileName, const poly::PolyContext& context,
                             TextureDataPtr data) override;
  void CreateTextureImplShared(TextureImplPtr& out, const std::wstring& fileName, TextureDataPtr data) override;
  bool ReservedQueryA(int) override { return true; }
  bool ReservedQueryB(int) override { return true; }
  bool ReservedQueryC(int) override { return true; }
  bool ReservedQueryD(int) override { return true; }
  bool IsTextureFormatSupported(int) override { return true; }
  bool GetTextureFormatSupport(int) override { return true; }
  // The texels of a lockable texture held in memory in A8R8G8B8, X8R8G8B8 or a one-byte format (X8),
  // as A8R8G8B8 (one-byte texels grey, opaque): the rectangle (none: the surface) at width x height
  // (-1: the rectangle's), sampled nearest. Anything else (a loaded file, a target, another format)
  // gives one zero texel. ReleaseTextureData frees the block.
  int GetTextureSurfaceData(SurfaceData& out, TexturePtr texture, const Rect* rect, int width, int height,
                            int fitMode, const SurfaceSelector& selector) override;
  void BeginShadowMap(const SurfaceSelector& selector) override;
  void EndShadowMap() override;
  void SetRenderTarget(TexturePtr, const SurfaceSelector&) override {}
  void RestoreRenderTarget() override {}
  int CreateScreenShotView(RenderWindow& window, const ViewParams& params) override;
  bool RegisterCursor(int id, const CursorDesc& description) override;
  bool UnregisterCursor(int id) override;
  int SetCursor(int id) override;
  bool ShowCursor(bool show) override;
  bool HasCursor() const override { return currentCursor_ != -1; }
  void SetRangeHint(int, int) override {}
  int GetModeHint() const override { return 2; }
  void SetModeHint(int) override {}
  void DrawBox(const math::box&, const ColorValue&, const math::mat4x4&) override {}
  void DrawBoxSolid(const math::box&, const ColorValue&, const math::mat4x4&) override {}
  void DrawBoxFull(const math::box&, const ColorValue&, const ColorValue&, const math::mat4x4&) override {}
  void DrawSegmentScaled(const math::vec3&, const math::vec3&, const ColorValue&, const math::mat4x4&) override {}
  void DrawLinePair(const math::vec3[2], const ColorValue&, const math::mat4x4&) override {}
  void DrawRay(const math::vec3&, const math::vec3&, const ColorValue&, const math::mat4x4&) override {}
  void DrawFrustumEdges(const math::vec3[8], const ColorValue&, const math::mat4x4&) override {}
  void DrawFrustumFaces(const math::vec3[8], const ColorValue&, const math::mat4x4&) override {}
  void DrawFrustum(const math::vec3[8], const ColorValue&, const ColorValue&, const math::mat4x4&) override {}
  void DrawAxis(const math::vec3&, float, const math::mat4x4&) override {}
  void DrawAxes(const math::mat4x4&) override {}
  void DrawArrow(const math::vec3&, const math::vec3&, float, int, const ColorValue&, const math::mat4x4&,
                 const ColorValue&) override {}
  void DrawTriangleOutlined(const math::vec3&, const math::vec3&, const math::vec3&, const ColorValue&,
                            const math::mat4x4&, const ColorValue&) override {}
  void DrawPlane(const math::plane&, const ColorValue&, const math::mat4x4&, float) override {}
  void DrawCircleAt(const math::vec3&, float, float, float, int, const ColorValue&, const math::mat4x4&) override {}
  void DrawCircle(const math::vec3&, const math::vec3&, float, float, float, int, const ColorValue&,
                  const math::mat4x4&) override {}
  void DrawCircleFlat(const math::vec3&, float, int, const ColorValue&, const math::mat4x4&) override {}
  void DrawCircleCentred(const math::vec3&, const math::vec3&, float, int, const ColorValue&,
                         const math::mat4x4&) override {}
  void DrawRing(float, float, float, int, const ColorValue&, const math::mat4x4&) override {}
  void AuxDrawMesh(const AuxSubBatch&) override {}
  // Counted, as debug lines and points of the scene.
  void DrawLine(const math::vec3&, const math::vec3&, const ColorValue&, const math::mat4x4&) override { ++lines_; }
  void DrawPoint(const math::vec3&, const ColorValue&, const math::mat4x4&) override { ++points_; }
  TLParams GetTLParams() const override;
  TextDrawImpl* GetTextDraw() override { return nullptr; }
  // The registered implementation of the name, or a new one registered under it.
  void LoadEffectImpl(EffectImplPtr& out, const std::wstring& name) override;

  // The null back end's own operations, after the interface's.
  virtual void DrawConsoleText(const std::wstring& text, const math::vec3& position, std::uint32_t color);
  // The number of characters as width, 1 as height.
  virtual void MeasureConsoleText(const std::wstring& text, int& width, int& height);  // For tests.

  // The meshes drawn since the last EndScene, and those of the scene it ended, in draw order.
  const std::vector<ConsoleDraw>& Draws() const { return draws_; }
  const std::vector<ConsoleDraw>& LastSceneDraws() const { return lastScene_; }
  // The debug lines and points drawn since the last EndScene.
  int DrawnLines() const { return lines_; }  // For tests.
  int DrawnPoints() const { return points_; }  // For tests.
  // The vertices drawn with the effect of that registry name in those draws.
  static int DrawnVertices(const std::vector<ConsoleDraw>& draws, const std::wstring& effect);  // For tests.

  // What is registered now; a program that shut down cleanly leaves all three empty.
  std::size_t RegisteredMeshes() const { return meshes_.Size(); }  // For tests.
  std::size_t RegisteredTextures() const { return textures_.Size(); }  // For tests.
  std::size_t RegisteredEffectImpls() const { return effectImpls_.Size(); }  // For tests.
  std::size_t ViewCount() const { return views_.Size(); }
  bool IsCursorRegistered(int id) const { return cursors_.count(id) != 0; }  // For tests.
  bool IsCursorShown() const { return cursorShown_; }

  // For the resources: entering and leaving the registries.
  void Register(ConsoleMesh& mesh);
  void Unregister(ConsoleMesh& mesh);
  void Register(ConsoleTextureImpl& texture);
  void Unregister(ConsoleTextureImpl& texture);
  void Register(ConsoleEffectImpl& effect);
  void Unregister(ConsoleEffectImpl& effect);

 private:
  // The shared implementation of a texture file read through the context, or a new one.
  void TextureFromFile(TextureImplPtr& out, const std::wstring& fileName, const poly::PolyContext& context,
                       const TextureDataPtr& data);
  const ConsoleView& CurrentView() const;

  void NoteDraw(const MeshInterface& mesh, const geometry::DrawRange& range, const EffectInstance& instance);

  ViewsContainer<ConsoleView> views_;
  ConsoleView* current_ = nullptr;
  std::vector<ConsoleDraw> draws_;
  std::vector<ConsoleDraw> lastScene_;
  int lines_ = 0;
  int points_ = 0;
  std::set<int> cursors_;
  int currentCursor_ = -1;
  bool cursorShown_ = false;
  ResourceRegistry<ConsoleMesh> meshes_;
  ResourceRegistry<ConsoleTextureImpl> textures_;
  ResourceRegistry<ConsoleEffectImpl> effectImpls_;
};

}  // namespace render
