/*
 * Implements the shared part of the renderer and gives many of the other operations a fallback. A
 * fallback is an empty body, a fixed answer, a plain read or write of a protected field, or a
 * throw of ApiDependentError. Mesh draws either go to the batch queue or run the effect's passes
 * at once, as the deferred flag decides. Text, log lines and the current cursor id go through
 * helper objects the renderer owns. An effect and its renderer refer to each other, so
 * registering, unregistering and destruction must keep both sides in step.
 */
#include "Engine/render/Renderer.h"

#include "Engine/render/AuxDrawQueue.h"
#include "Engine/render/Camera.h"
#include "Engine/render/DrawBatchQueue.h"
#include "Engine/render/Effect.h"
#include "Engine/render/FontManager.h"
#include "Engine/render/InstanceStream.h"
#include "Engine/render/Mesh.h"
#include "Engine/render/RenderError.h"
#include "Engine/render/ScreenLog.h"
#include "Engine/render/ShadowMapRef.h"
#include "Engine/render/SystemCursors.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/common/Log.h"
#include "Foundation/geometry/Box.h"
#include "Foundation/poly/PolyContext.h"

namespace render {

namespace {

// Being noreturn, it can be the whole body of an operation that returns a value, with no dummy
// return after it.
[[noreturn]] void Unrealized(const wchar_t* text) { throw ApiDependentError(text); }

constexpr const wchar_t* ApiDependent = L"Realized in API Dependent";
constexpr const wchar_t* ApiDependentLower = L"Realized in API dependent";

}  // namespace

RestoreResourceHandler::~RestoreResourceHandler() = default;

// The owned helpers are only forward-declared in the header, so the constructor and destructor are
// defined here, where unique_ptr sees complete types it can delete. The batch queue is not made
// here and stays null until SetBatchQueue is called. The ScreenLog type needs its namespace
// because the method of the same name hides it inside the class.
Renderer::Renderer(int kind)
    : shadowMap_(std::make_unique<ShadowMapRef>()),
      fontManager_(std::make_unique<FontManager>()),
      auxDrawQueue_(std::make_unique<AuxDrawQueue>()),
      kind_(kind),
      screenLog_(std::make_unique<render::ScreenLog>()),
      systemCursors_(std::make_unique<SystemCursors>()) {
  // Main thread only, like every renderer call.
  static std::uint32_t made = 0;
  // Incremented before it is stored, so the first renderer gets 1 and the second 2, and the
  // field's initial 0 does not match either. The counter is a plain static without locking, which
  // is why construction must stay on one thread.
  serial_ = ++made;
}

// Effects outliving the renderer must not reach back into it from their destructors.
Renderer::~Renderer() {
  // This walk has to come before Clear, which empties the list it goes through. Effects that were
  // refused for a taken name are not in the list, but their pointer was never set.
  effects_.ForEach([](BasicEffect* effect) { effect->registry_ = nullptr; });
  effects_.Clear();
}

// Takes ownership and deletes the queue held before, along with whatever was still waiting in it.
// Passing null leaves deferred draws with nowhere to go, and DrawMesh then drops them.
void Renderer::SetBatchQueue(std::unique_ptr<DrawBatchQueue> queue) { batchQueue_ = std::move(queue); }

// ---- state and views

void Renderer::WaitDeviceRestore() {}
// The empty bodies in this group accept the call and change nothing, so the caller gets no sign
// that no view was made or drawn. CreateView and SetCurrentView answer 0, the value currentView_
// and mainView_ start with.
void Renderer::InitRendererShared(RenderWindow&, const ViewParams&, RenderWindow&) {}
void Renderer::InitRenderer(RenderWindow&, const ViewParams&) {}
void Renderer::SetViewParams(const ViewParams& params) { viewParams_ = params; }
void Renderer::GetViewParams(ViewParams& out) const { out = viewParams_; }
void Renderer::ToggleWindowMode() {}
// Reads a flag that starts as false. ToggleWindowMode in this class leaves it alone, so a back end
// that switches modes must update it itself.
bool Renderer::IsWindowed() const { return windowed_; }
int Renderer::GetMainView() const { return mainView_; }
int Renderer::CreateView(RenderWindow&, const ViewParams&) { return 0; }
void Renderer::DestroyView(int) {}
void Renderer::ResizeView(int, int, int) {}
int Renderer::SetCurrentView(int, bool) { return 0; }
void Renderer::SaveViewSurface(const std::wstring&, int, TexturePtr) {}
void Renderer::SetViewport(const Viewport&) {}
void Renderer::ClearDevice(int, const ColorValue&, float, int) {}
void Renderer::Present() {}
void Renderer::BeginScene() {}
void Renderer::EndScene() {}
bool Renderer::CheckDevice() { return true; }
bool Renderer::CanRender() const { return true; }

// ---- cameras and states

void Renderer::SetCamera(Camera*) {}
void Renderer::SetLightCamera(Light*) {}
// The base SetCamera does not store its argument, so this returns null until a derived class fills
// camera_. ProjectToScreen depends on that null to know there is no camera.
Camera* Renderer::GetCamera() const { return camera_; }
Light* Renderer::GetLightCamera() const { return lightCamera_; }
int Renderer::ToBlendFactor(int) const { return 0; }
int Renderer::ToCullMode(int) const { return 0; }
void Renderer::SetFog(const FogParameters&) {}
void Renderer::EnableFog(bool) {}
bool Renderer::IsFogEnabled() const { return false; }

// ---- meshes

void Renderer::CreateRenderMesh(RenderMeshPtr&, MeshOwnerProxy*) { Unrealized(ApiDependentLower); }

void Renderer::DrawMeshInstance(MeshInterfacePtr mesh, EffectInstance& instance) {
  if (!mesh) return;
  // Read into a local before the call below: function arguments are evaluated in no fixed order,
  // so the move could empty the handle before GetDrawRange ran on it.
  const geometry::DrawRange range = mesh->GetDrawRange();
  DrawMesh(std::move(mesh), range, instance);
}

void Renderer::DrawMesh(MeshInterfacePtr mesh, const geometry::DrawRange& range, EffectInstance& instance) {
  // The handle is tested first because the vertex count is read through it. Counts of zero or less
  // stop here, so neither the queue nor the effect sees an empty draw.
  if (!mesh || mesh->GetVertexCount() <= 0 || range.primitiveCount <= 0) return;
  // The flag starts as true, so a renderer that sets up neither a queue nor immediate mode draws
  // no meshes. Without a queue the draw is dropped; it does not fall back to the immediate path.
  if (deferred_) {
    if (batchQueue_) batchQueue_->Add(mesh, range, instance);
    return;
  }
  mesh->Bind(range);
  BasicEffect& effect = instance.Effect();
  // Begin gives the number of passes, and Apply runs once, after Begin and before the first pass,
  // so all passes share the same instance values. With 2 passes the mesh is drawn twice, as pass 0
  // and pass 1; with 0 nothing is drawn, but End still matches Begin.
  const int passes = effect.Begin();
  instance.Apply();
  for (int pass = 0; pass < passes; ++pass) {
    effect.BeginPass(pass);
    mesh->Draw(range);
    effect.EndPass();
  }
  effect.End();
}

void Renderer::SetMesh(RenderMeshPtr) {}
void Renderer::SetMeshStream(RenderMeshPtr, int) {}
void Renderer::DrawSubset(RenderMeshPtr, const geometry::DrawRange&) {}
void Renderer::DrawUserPrimitives(const geometry::Mesh&, const geometry::DrawRange&) {}

// ---- textures

void Renderer::CreateTextureImpl(TextureImplPtr&, const TextureDesc&, TextureDataPtr) { Unrealized(ApiDependent); }
void Renderer::CreateTextureImplFrom(TextureImplPtr&, const std::wstring&, const poly::PolyContext&, TextureDataPtr) {
  Unrealized(ApiDependent);
}
void Renderer::CreateTextureImplShared(TextureImplPtr&, const std::wstring&, TextureDataPtr) {
  Unrealized(ApiDependent);
}
bool Renderer::ReservedQueryA(int) { Unrealized(ApiDependent); }
bool Renderer::ReservedQueryB(int) { Unrealized(ApiDependent); }
bool Renderer::ReservedQueryC(int) { Unrealized(ApiDependent); }
bool Renderer::ReservedQueryD(int) { Unrealized(ApiDependent); }
bool Renderer::IsTextureFormatSupported(int) { Unrealized(ApiDependent); }
bool Renderer::GetTextureFormatSupport(int) { Unrealized(ApiDependent); }
void Renderer::DumpTexture(TexturePtr) { Unrealized(ApiDependent); }
void Renderer::ReloadTexture(TexturePtr) {}
void Renderer::ReservedHook() {}
int Renderer::GetTextureSurfaceData(SurfaceData&, TexturePtr, const Rect*, int, int, int,
                                    const SurfaceSelector&) {
  Unrealized(ApiDependentLower);
}
void Renderer::CreateTextureFromData(TexturePtr&, const std::vector<TexturePtr>&, const TextureDesc&) {
  Unrealized(ApiDependentLower);
}
void Renderer::ResetTextureStages() {}
void Renderer::ReleaseInstanceStream(VertexDeclaration*&) {}

// ---- shadow pass, render targets, capture

void Renderer::BeginShadowMap(const SurfaceSelector&) { Unrealized(L"Begin ShadowMap : Realized in API Dependent"); }
void Renderer::EndShadowMap() { Unrealized(L"End ShadowMap : Realized in API Dependent"); }
void Renderer::SetRenderTarget(TexturePtr, const SurfaceSelector&) {
  Unrealized(L"SetRenderTarget : Realized in API Dependent");
}
void Renderer::RestoreRenderTarget() { Unrealized(L"RestoreRenderTarget : Realized in API Dependent"); }
void Renderer::CreateScreenShotTarget(const ViewParams&) {}
void Renderer::ReleaseScreenShotTarget() {}
void Renderer::BeginScreenShot(bool) {}
void Renderer::EndScreenShot(bool) {}
void Renderer::SaveScreenShot(bool, const std::wstring&, int, TexturePtr) {}
int Renderer::CreateScreenShotView(RenderWindow&, const ViewParams&) {
  Unrealized(L"CreateScreenShotView : Realized in API Dependent");
}

// ---- cursors and hints

bool Renderer::RegisterCursor(int, const CursorDesc&) { return false; }
bool Renderer::UnregisterCursor(int) { return false; }
int Renderer::SetCursor(int) { return 0; }
bool Renderer::ShowCursor(bool) { return false; }
void Renderer::SetCursorPosition(int, int) {}
bool Renderer::HasCursor() const { return false; }
// Keeps the two values as given, without sorting them or checking that the first is the smaller.
void Renderer::SetRangeHint(int first, int second) {
  rangeHint_[0] = first;
  rangeHint_[1] = second;
}
int Renderer::GetModeHint() const { return modeHint_; }
void Renderer::SetModeHint(int hint) { modeHint_ = hint; }
void Renderer::ReservedPairHook(int, int) {}

// ---- auxiliary primitives the back end queues (the shapes are in RendererShapes.cpp)

void Renderer::DrawLine(const math::vec3&, const math::vec3&, const ColorValue&, const math::mat4x4&) {}
void Renderer::DrawTriangle(const math::vec3&, const math::vec3&, const math::vec3&, const ColorValue&,
                            const math::mat4x4&) {}
void Renderer::DrawTexturedQuad(const math::vec3&, float, float, const math::vec3&, TexturePtr) {}
void Renderer::DrawColoredMesh(MeshInterfacePtr, const ColorValue&, float, const math::mat4x4&) {}
void Renderer::DrawPolygon(const geometry::Mesh&, const ColorValue&, int, const math::mat4x4&) {}
void Renderer::DrawPolyline(const math::vec3*, int, const ColorValue&, const math::mat4x4&) {}
void Renderer::DrawLineList(const math::vec3*, int, const ColorValue&, const math::mat4x4&) {}
void Renderer::DrawPoint(const math::vec3&, const ColorValue&, const math::mat4x4&) {}
// Throws, unlike the empty draws around it, so a back end that sends auxiliary sub-batches through
// this call must override it.
void Renderer::AuxDrawMesh(const AuxSubBatch&) { Unrealized(L"AuxDrawMesh : Realized in API Dependent"); }
void Renderer::DrawGeometryMesh(geometry::Mesh&, EffectInstance&) {}
void Renderer::DrawUserIndexed(const geometry::Mesh&, const geometry::DrawRange&) {}
void Renderer::GetRenderTargetData(SurfaceData&, TexturePtr) {
  Unrealized(L"GetRenderTargetData : Realized in API dependent");
}
TLParams Renderer::GetTLParams() const { Unrealized(L"GetTLParams: Realized in API Dependent"); }

// ---- instancing and the rest

void Renderer::CreateVertexDeclaration(VertexDeclarationDesc&) {}
void Renderer::SetVertexDeclaration(VertexDeclaration*) {}
// Callers must be ready for null here, which means that no stream was made.
InstanceStreamImpl* Renderer::CreateInstanceStream(int) { return nullptr; }
void Renderer::GetInstanceStream(InstanceStreamImpl*) {}
void Renderer::SetInstanceStream(InstanceStreamImpl*, int, int) {}
void Renderer::RestoreRenderStates() {}
void Renderer::DrawCursor(int, int, int, float) {}
// A fixed answer for renderers that do not override it; no device is asked.
int Renderer::GetMaxTextureWidth() const { return 4096; }
TextDrawImpl* Renderer::GetTextDraw() { return nullptr; }
void Renderer::LoadEffectImpl(EffectImplPtr&, const std::wstring&) {
  Unrealized(L"LoadEffectImpl: Calling a function of Basic Renderer");
}

// ---- text

void Renderer::DrawText(const std::wstring& text, int x, int y, std::uint32_t color) {
  // Depth 0 goes through the depth form, so both share one path to the default font.
  DrawTextDepth(text, x, y, 0.0f, color);
}

// Pixel positions become floats for the font manager. Its result is dropped here, so a caller that
// needs it has to use DrawTextFont.
void Renderer::DrawTextDepth(const std::wstring& text, int x, int y, float z, std::uint32_t color) {
  fontManager_->DrawText(text, FontManager::DefaultFont,
                         math::vec3(static_cast<float>(x), static_cast<float>(y), z), color);
}

bool Renderer::DrawTextFont(const std::wstring& text, const std::wstring& font, const math::vec3& position,
                            std::uint32_t color) {
  return fontManager_->DrawText(text, font, position, color);
}

void Renderer::DrawTextClipped(const std::wstring& text, const std::wstring& font, const math::vec3& position,
                               const TextClipRect& clip, std::uint32_t color) {
  fontManager_->DrawTextClipped(text, font, position, clip, color);
}

void Renderer::GetTextExtent(const std::wstring& text, int& width, int& height) {
  fontManager_->GetTextExtent(text, FontManager::DefaultFont, width, height);
}

void Renderer::GetTextExtentFont(const std::wstring& text, const std::wstring& font, int& width, int& height) {
  fontManager_->GetTextExtent(text, font, width, height);
}

void Renderer::WrapText(std::wstring& out, const std::wstring& text, const std::wstring& font, int width,
                        int& height, wchar_t breakCharacter) {
  // The font manager returns the height and writes the wrapped text to out. WrapTextSimple makes
  // the same call and ignores the height.
  height = fontManager_->WrapText(out, text, font, width, breakCharacter);
}

void Renderer::WrapTextSimple(std::wstring& out, const std::wstring& text, const std::wstring& font, int width,
                              wchar_t breakCharacter) {
  fontManager_->WrapText(out, text, font, width, breakCharacter);
}

// ---- screen log

void Renderer::ScreenLog(const std::wstring& text) {
  // The visibility flag is not consulted, so lines are added and copied to the log file even while
  // the screen log is hidden. The same holds for the warning, error and user forms.
  screenLog_->Add(text, render::ScreenLog::Normal);
  debug::LogLine(L"SL:" + text);
}

void Renderer::ScreenWarning(const std::wstring& text) {
  screenLog_->Add(text, render::ScreenLog::Warning);
  debug::LogLine(L"SL_Warn:" + text);
}

void Renderer::ScreenError(const std::wstring& text) {
  screenLog_->Add(text, render::ScreenLog::Error);
  debug::LogLine(L"SL_Err:" + text);
}

void Renderer::ScreenLogUser(const std::wstring& text, int colorIndex) {
  // Checked before either output, so a bad index leaves no trace on screen or in the log file.
  // Index 5 with the text "ready" is logged as SL_User5:ready, while index 6 returns here.
  if (colorIndex < 0 || colorIndex >= render::ScreenLog::ColorCount) return;
  screenLog_->Add(text, colorIndex);
  debug::LogFormat(common::format(L"SL_User%d:%s") % colorIndex % text);
}

void Renderer::SetupScreenLog(int x, int y, float life) { screenLog_->Setup(x, y, life); }

int Renderer::SetScreenLogColor(int colorIndex, std::uint32_t argb) {
  screenLog_->SetColor(colorIndex, argb);
  // Hands back the argument itself, not the earlier colour or a result from the screen log.
  return colorIndex;
}

// ---- effects

void Renderer::RegisterEffect(BasicEffect& effect) {
  // A set pointer means the effect is already entered, here or in another renderer, so registering
  // twice does not add a second entry.
  if (effect.registry_ != nullptr) return;
  if (effect.HasResourceName()) {
    // When the name is taken, registry_ stays null. A later UnregisterEffect for the refused
    // effect then returns at its first test and cannot disturb the one that holds the name.
    if (!effects_.AddNamed(effect.GetResourceName(), &effect)) return;
  } else {
    effects_.AddUnnamed(&effect);
  }
  effect.registry_ = this;
}

void Renderer::UnregisterEffect(BasicEffect& effect) {
  // Covers effects never entered, those refused, those of another renderer and those already
  // removed, so calling this twice does nothing the second time.
  if (effect.registry_ != this) return;
  effects_.Remove(&effect);
  effect.registry_ = nullptr;
}

BasicEffect* Renderer::FindEffect(const std::wstring& name) const { return effects_.Find(name); }

// ---- cursors, projection, read-back

void Renderer::DrawCursorAt(int x, int y, float time) { DrawCursor(systemCursors_->GetCurrent(), x, y, time); }

void Renderer::ProjectToScreen(math::vec3& point) const {
  const Camera* camera = GetCamera();
  // The point keeps its world-space value in this case, and the caller is not told.
  if (camera == nullptr) return;
  math::vec4 p(point, 1.0f);
  const math::mat4x4& m = camera->viewProjection;
  // The point is a row vector multiplied from the left, so each sum runs down one column of the
  // matrix and the translation sits in its fourth row. A transposed matrix would give wrong
  // positions.
  const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + p.w * m.m[3][0];
  const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + p.w * m.m[3][1];
  const float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + p.w * m.m[3][2];
  const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + p.w * m.m[3][3];
  const Viewport viewport = GetViewport();
  // Dividing by w gives -1 to 1 across the view, which is moved to 0 to 2 and halved. At a
  // viewport of 800 by 600 with x 0.5, y 0.5 and w 1, the result is x = 800 * 1.5 * 0.5 = 600 and
  // y = 0.5 * 600 * 0.5 = 150. The y term is subtracted because projected y points up while screen
  // y grows downwards.
  point.x = static_cast<float>(viewport.Width) * (x / w + 1.0f) * 0.5f;
  point.y = (1.0f - y / w) * static_cast<float>(viewport.Height) * 0.5f;
  point.z = z / w;
}

int Renderer::ReadTextureData(SurfaceData& out, TexturePtr texture, const Rect* rect,
                              const SurfaceSelector& selector) {
  // Goes through the virtual operation, which throws in this class, so reading works only where a
  // back end overrides it.
  return GetTextureSurfaceData(out, std::move(texture), rect, -1, -1, 2, selector);
}

void Renderer::ReleaseTextureData(SurfaceData& record) {
  // The block must have been allocated with new[] as bytes, which binds each back end that fills a
  // record. A null pointer is accepted, and since the pointer is cleared afterwards, releasing the
  // same record again does nothing. The other fields keep their old values.
  delete[] static_cast<std::uint8_t*>(record.Data);
  record.Data = nullptr;
}

}  // namespace render
