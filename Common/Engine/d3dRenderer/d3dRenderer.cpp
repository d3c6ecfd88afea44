/*
 * Owns the Direct3D device and runs what depends on it: views, default resources, the frame,
 * window mode, render targets, frame capture, and registries of textures, effects and meshes. One
 * of the two Init calls comes first and sets ready_ once everything is made. Resizing, switching
 * mode and recovering from device loss share one path: clear ready_, release the registered
 * resources, reset through a view, restore the resources and select a view again. If the reset
 * fails, resetPending_ stays set and CheckDevice tries again on later calls. Render targets form a
 * stack, so each bind has to be undone in reverse order.
 */
#include "Engine/d3dRenderer/d3dRenderer.h"

#include <cstring>

#include "Engine/d3dEffect/d3dEffect.h"
#include "Engine/d3dRenderer/d3dFormats.h"
#include "Engine/d3dTexture/d3dTexture.h"
#include "Engine/font/d3dTextDraw.h"
#include "Engine/render/AuxDrawQueue.h"
#include "Engine/render/Camera.h"
#include "Engine/render/ColoringEffect.h"
#include "Engine/render/DrawBatchQueue.h"
#include "Engine/render/FontManager.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"
#include "Engine/render/ScreenLog.h"
#include "Engine/render/ShadowMapRef.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureError.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/MessageBox.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/debug/Trace.h"
#include "Foundation/poly/PolyContext.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Platform/Gfx/GLDevice.h"

namespace render {
namespace d3dRender {

namespace {

// Errors name this file and the lines the renderer's error table gives them.
common::SourceLocation At(int line) { return common::SourceLocation{L"Common/Engine/d3dRenderer", line}; }

// What the exception being handled says; called inside a handler only.
std::wstring CurrentErrorText() {
  // Rethrowing brings the current exception back so that it can be caught by type. Outside a
  // handler, the bare throw would end the program through std::terminate.
  try {
    throw;
  } catch (const common::exception& error) {
    return error.message();
  } catch (const std::exception& error) {
    return common::NarrowToWide(error.what());
  } catch (...) {
    return L"unknown error";
  }
}
constexpr int LineCreateD3D = 109;
constexpr int LineCreateD3DShared = 135;
constexpr int LineDefaultEffects = 1091;

// The factory is made on first use, so it can be installed even while other static objects are
// still being constructed.
Direct3DFactory& InstalledFactory() {
  static Direct3DFactory factory;
  return factory;
}

// An installed factory is asked for whatever version is given, while the built-in one answers only
// for SdkVersion. A null result becomes the "Create D3D Failed" error in Initialise.
gfx::Direct3D* MakeDirect3D(int version) {
  if (InstalledFactory()) return InstalledFactory()(version);
  if (version != gfx::SdkVersion) return nullptr;
  return gfx::CreateGLDirect3D(gfx::WindowHostFactory());
}

gfx::Matrix DeviceMatrix(const math::mat4x4& m) {
  gfx::Matrix d;
  std::memcpy(d.m, m.m, sizeof d.m);
  return d;
}

// The texture implementation of a handle, none for an empty handle or another back end's.
}  // namespace

// The previous factory is returned so that a caller can put it back. Renderers already initialised
// keep the Direct3D object they have.
Direct3DFactory SetDirect3DFactory(Direct3DFactory factory) { return std::exchange(InstalledFactory(), std::move(factory)); }

// ---- creation and destruction

d3dRenderer::d3dRenderer() : Renderer(Direct3DKind), context_(std::make_shared<d3dDeviceContext>()) {}

d3dRenderer::~d3dRenderer() {
  // The display is the desktop's again and the window a window, whatever the program does next.
  if (!windowed_) {
    if (d3dView* main = views_.Find(mainView_)) {
      if (RenderWindow* window = main->GetSecondWindow() ? main->GetSecondWindow() : main->GetWindow())
        LeaveFullScreen(*window);
    }
  }
  // From here on, users of the device go before the device: cursors, capture target, queue and
  // default resources first, then the registered resources are detached, then targets and views,
  // and the device and Direct3D last. The registries hold plain pointers, so each resource has to
  // be detached before its registry is cleared.
  cursors_.Clear();
  ReleaseScreenShotTarget();
  if (batchQueue_) batchQueue_->Clear();
  SetBatchQueue(nullptr);
  ReleaseDefaultResources();
  streams_.Clear();
  // What outlives the renderer lets go of the device now and no longer reaches the renderer.
  textures_.ForEach([](d3dBaseTextureImpl* texture) { texture->DetachRenderer(); });
  textures_.Clear();
  effectCache_.ForEach([](d3dEffect* effect) { effect->DetachRenderer(); });
  effectCache_.Clear();
  meshes_.ForEach([](d3dMeshResource* mesh) { mesh->DetachRenderer(); });
  meshes_.Clear();
  targets_.clear();
  views_.Clear();
  context_->device = nullptr;
  context_->d3d = nullptr;
  device_.reset();
  d3d_.reset();
}

void d3dRenderer::ReleaseDefaultResources() {
  shadowMap_->Texture.reset();
  // This points into defaultColoringInstance_, so it is cleared before that instance is destroyed
  // below.
  defaultColoring_ = nullptr;
  textDraw_.reset();
  fontManager_->Clear();
  coloredMeshInstances_.clear();
  coloredMeshesQueued_ = 0;
  defaultColoringInstance_.reset();
  nullTexture_.reset();
}

void d3dRenderer::InitRenderer(RenderWindow& window, const ViewParams& params) {
  Initialise(window, params, nullptr, LineCreateD3D);
}

void d3dRenderer::InitRendererShared(RenderWindow& window, const ViewParams& params, RenderWindow& second) {
  // The device starts windowed; full screen is then entered as a switch, which keeps the windowed
  // parameters to come back to.
  ViewParams windowed = params;
  windowed.Windowed = 1;
  Initialise(window, windowed, &second, LineCreateD3DShared);
  if (!params.Windowed) {
    // Initialise left windowed_ true, so the toggle goes to full screen, and it reads the size and
    // formats for that from viewParams_.
    viewParams_ = params;
    ToggleWindowMode();
  }
}

// The shared context is filled before the default resources are made, since they reach the device
// through it. ready_ is set last, because ResizeView and ToggleWindowMode do nothing until then.
void d3dRenderer::Initialise(RenderWindow& window, const ViewParams& params, RenderWindow* second, int line) {
  d3d_ = gfx::Ptr<gfx::Direct3D>::Adopt(MakeDirect3D(gfx::SdkVersion));
  if (!d3d_) throw InitRendererError(At(line), L"Create D3D Failed");
  auto view = std::make_unique<d3dView>();
  gfx::Device* device = second ? view->CreateDeviceShared(*d3d_, window, params, *second)
                               : view->CreateDevice(*d3d_, window, params);
  device_ = gfx::Ptr<gfx::Device>::Adopt(device);
  context_->d3d = d3d_.get();
  context_->device = device;
  device->GetDeviceCaps(&context_->caps);
  windowed_ = params.Windowed != 0;
  const int id = views_.Add(std::move(view));
  currentView_ = mainView_ = secondMainView_ = id;
  SetCurrentView(id, true);
  CreateDefaultResources();
  ready_ = true;
}

void d3dRenderer::CreateDefaultResources() {
  SetBatchQueue(std::make_unique<DrawBatchQueue>());
  stateManager_.SetDevice(device_.get());
  cursors_.SetDevice(device_.get());
  nullTexture_ = new d3dNullTexture(this);
  Register(*nullTexture_);
  shadowMap_->Texture = new Texture(TextureDesc(TexturePlain, UsageShadowMap, 2048, 2048, FormatUndefined, 1,
                                                FormatUndefined));
  // Texture space from the light's clip space, with the half texel of the 2048 map.
  const float offset = 0.5f + 0.5f / 2048.0f;
  // Clip x and y from -1 to 1 become 0 to 1, and y is negated because texture rows run downwards.
  // The offset is 0.500244140625, so x = -1 gives 0.000244140625, the middle of the first texel.
  // The third row is zero, so the light's depth does not affect the result.
  shadowMap_->TextureAdjustment =
      math::mat4x4(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, offset, offset, 1.0f, 1.0f);
  fontManager_->LoadDefault();
  if (!textDraw_) textDraw_ = std::make_unique<d3dTextDrawImpl>(*this, context_);
  try {
    defaultColoringInstance_ = std::make_unique<ColoringEffectInstance>();
    defaultColoring_ = &defaultColoringInstance_->Coloring();
  } catch (...) {
    // The line names the file, where it was looked for and why it failed, and ends, so that what is
    // written next does not run on.
    const std::wstring file = std::wstring(ColoringEffect::EffectFile) + L".fx";
    const std::wstring native = poly::NativePathOf(file);
    debug::trace(L"can't load coloring effect %s%s: %s\n") % file % (native.empty() ? std::wstring() : L" (" + native + L")") %
        CurrentErrorText();
    // Both members are emptied before the throw, so nothing is left pointing at an instance that
    // was not fully made.
    defaultColoringInstance_.reset();
    defaultColoring_ = nullptr;
    common::msgbox(L"Coloring effect not found", std::wstring(), platform::MB_ICONINFORMATION);
    throw common::failure(At(LineDefaultEffects), L"Error Initialization Default Effects");
  }
}

// ---- views

d3dView* d3dRenderer::DeviceView() const {
  // The visit goes through all views, so the null test is what keeps the first match. The result
  // is null if no view made the device.
  d3dView* found = nullptr;
  views_.ForEach([&found](int, d3dView& view) {
    if (view.IsDeviceView() && found == nullptr) found = &view;
  });
  return found;
}

int d3dRenderer::CreateView(RenderWindow& window, const ViewParams& params) {
  if (!device_) throw CreateViewError(COMMON_HERE, L"Create Swap Chain Failed (no device)");
  // The view joins views_ only after its swap chain is made; if that throws, the set is unchanged
  // and the view is destroyed.
  auto view = std::make_unique<d3dView>();
  view->CreateSwapChain(*device_, window, params);
  return views_.Add(std::move(view));
}

int d3dRenderer::CreateScreenShotView(RenderWindow& window, const ViewParams& params) {
  if (!device_) throw CreateViewError(COMMON_HERE, L"Create Swap Chain Failed (no device)");
  auto view = std::make_unique<d3dView>();
  view->CreateOffscreenSwapChain(*device_, window, params);
  return views_.Add(std::move(view));
}

void d3dRenderer::DestroyView(int view) { views_.Remove(view); }

// An unknown id changes nothing. Resizing the device's own view resets the device, so the other
// views give up their swap chains around it; resizing another view leaves them alone. In both
// cases the device resources are released first.
void d3dRenderer::ResizeView(int id, int width, int height) {
  if (!ready_) return;
  ready_ = false;
  if (d3dView* view = views_.Find(id)) {
    ReleaseDeviceResources();
    try {
      if (view->IsDeviceView()) {
        // The device resets: no other view may keep its swap chain through it.
        views_.ForEach([view](int, d3dView& other) {
          if (&other != view) other.Release();
        });
        view->Resize(width, height);
        views_.ForEach([view](int, d3dView& other) {
          if (&other != view) other.Restore();
        });
      } else {
        view->Resize(width, height);
      }
    } catch (const ResetFailed&) {
      debug::LogLine(L"Reset failed, device still lost");
      // The return leaves ready_ false and the resources released. CheckDevice later finishes the
      // work through Recover, which also restores the views.
      resetPending_ = true;
      return;
    }
    RestoreDeviceResources();
    SetCurrentView(currentView_, true);
  }
  ready_ = true;
}

// The earlier id is returned so that a caller can switch back. An unknown id changes nothing, and
// the current id without force only sets the viewport again. The paths that reset the device pass
// force, because the view has to be selected anew although its id is the same.
int d3dRenderer::SetCurrentView(int id, bool force) {
  const int previous = currentView_;
  d3dView* view = views_.Find(id);
  if (view == nullptr) return previous;
  if (force || id != currentView_) {
    currentView_ = id;
    view->Select();
  } else {
    view->RestoreViewport();
  }
  return previous;
}

void d3dRenderer::SetViewport(const Viewport& v) {
  if (d3dView* view = CurrentView()) view->SetViewport(MakeViewportTL(v.X, v.Y, v.Width, v.Height, v.MinZ, v.MaxZ));
}

Viewport d3dRenderer::GetViewport() const {
  const d3dView* view = CurrentView();
  return view ? view->GetCurrentViewport().viewport : Viewport();
}

TLParams d3dRenderer::GetTLParams() const {
  const d3dView* view = CurrentView();
  return view ? view->GetCurrentViewport().tl : TLParams();
}

void d3dRenderer::Clear(int flags, const ColorValue& color, float depth, int stencil) {
  if (d3dView* view = CurrentView()) view->Clear(flags, color, depth, stencil);
}

void d3dRenderer::ClearDevice(int flags, const ColorValue& color, float depth, int stencil) {
  if (!device_) return;
  // Only the three lowest flag bits reach the device, and the clear goes to whatever target is
  // bound, not through the current view.
  device_->Clear(0, nullptr, static_cast<std::uint32_t>(flags) & 7u, color.ToARGB(), depth,
                 static_cast<std::uint32_t>(stencil));
}

void d3dRenderer::Present() {
  if (d3dView* view = CurrentView()) view->Present();
}

void d3dRenderer::SaveViewSurface(const std::wstring& fileName, int fileFormat, TexturePtr) {
  if (d3dView* view = CurrentView()) view->SaveSurface(fileName, fileFormat, poly::PolyContext());
}

// ---- the frame

void d3dRenderer::BeginScene() {
  // In deferred mode the device's scene is opened in EndScene instead, right before the queued
  // batches are drawn.
  if (!deferred_ && device_) device_->BeginScene();
}

// Queued batches are drawn first, then the auxiliary queue, then text, so that text lies on top.
// The queues are emptied even without a device; otherwise they would grow from frame to frame.
void d3dRenderer::EndScene() {
  if (device_) {
    if (deferred_) device_->BeginScene();
    if (deferred_ && batchQueue_) batchQueue_->Draw();
    FlushAuxDrawQueue();
    // During a shadow pass the bound target is the shadow map, so the text waits for the scene
    // that draws the picture.
    if (!(shadowMap_->InPass && shadowMap_->Enabled)) {
      // The log's lines join the queued text so that they show in this frame.
      if (screenLogVisible_) screenLog_->Draw(*this);
      fontManager_->Flush(textDraw_.get());
    }
    device_->EndScene();
  }
  if (batchQueue_) batchQueue_->Clear();
  coloredMeshesQueued_ = 0;
  auxDrawQueue_->Clear();
}

// False means that the device cannot be used yet. True also comes back without asking the device
// when the renderer is not ready, no view is current, or the view has no focus.
bool d3dRenderer::CheckDevice() {
  if (resetPending_) {
    // A reset failed before: try again once per call while the device can be reset at all.
    if (!device_ || device_->TestCooperativeLevel() == gfx::ResultDeviceLost) return false;
    try {
      Recover();
      resetPending_ = false;
      return true;
    } catch (const ResetFailed&) {
      debug::LogLine(L"Reset failed, device still lost");
      return false;
    }
  }
  d3dView* view = CurrentView();
  if (!ready_ || view == nullptr || !view->HasFocus()) return true;
  const gfx::Result r = device_->TestCooperativeLevel();
  // A device that is still lost goes to Recover as well. If the reset then fails, resetPending_
  // sends later calls into the branch above, which does not look at the focus.
  if (r != gfx::ResultDeviceNotReset && r != gfx::ResultDeviceLost) return true;
  ready_ = false;
  GetWindowLayer().Sleep(100);
  try {
    Recover();
    return true;
  } catch (const ResetFailed&) {
    debug::LogLine(L"Reset failed, device still lost");
    resetPending_ = true;
    return false;
  }
}

// When a reset throws, the resources stay released and ready_ stays false, so the call can be
// repeated: ReleaseDeviceResources then returns at once. In a window, all views give up their swap
// chains around the reset, while full screen resets with the parameters kept in viewParams_.
void d3dRenderer::Recover() {
  ReleaseDeviceResources();
  d3dView* device = DeviceView();
  if (device == nullptr) throw ResetFailed(COMMON_HERE, L"Reset View Failed (no device view)");
  if (windowed_) {
    views_.ForEach([](int, d3dView& view) { view.Release(); });
    device->ResetToRequested();
    views_.ForEach([](int, d3dView& view) { view.Restore(); });
  } else {
    device->Reset(viewParams_, false);
  }
  RestoreDeviceResources();
  SetCurrentView(currentView_, true);
  ready_ = true;
}

void d3dRenderer::WaitDeviceRestore() {
  ReleaseDeviceResources();
  // The pauses alone add up to 100 times 100 ms, so this blocks for about 10 seconds at the
  // longest, plus the time the checks take.
  for (int attempt = 0; attempt < 100; ++attempt) {
    GetWindowLayer().Sleep(100);
    if (CheckDevice()) break;
  }
  // If CheckDevice recovered the device, the resources are already back and this does nothing. If
  // it found the device in order, this undoes the release made above.
  RestoreDeviceResources();
}

void d3dRenderer::ToggleWindowMode() {
  if (!ready_) return;
  ready_ = false;
  WindowLayer& layer = GetWindowLayer();
  // The foreground window is noted only when leaving windowed mode, since the way back needs the
  // window that was in front before full screen.
  if (windowed_) savedForeground_ = layer.GetForegroundWindow();
  // The flag is flipped first, so the code below reads windowed_ as the mode being entered.
  windowed_ = !windowed_;
  d3dView* main = views_.Find(mainView_);
  ReleaseDeviceResources();
  try {
    if (main == nullptr) throw ResetFailed(COMMON_HERE, L"Reset View Failed (no main view)");
    if (!windowed_) {
      views_.ForEach([](int, d3dView& view) { view.Release(); });
      if (main->GetSecondWindow()) layer.ShowWindow(savedForeground_, false);
      try {
        main->EnterFullScreen(viewParams_);
      } catch (const ResetFailed& error) {
        // A failed entry falls back to the window, tells the user and goes on to the common
        // restore at the end. If LeaveFullScreen throws ResetFailed here, the outer handler
        // catches it.
        windowed_ = true;
        main->LeaveFullScreen();
        layer.SetForegroundWindow(savedForeground_);
        views_.ForEach([](int, d3dView& view) { view.Restore(); });
        common::msgbox(error, std::wstring(), platform::MB_ICONINFORMATION);
      }
    } else {
      main->LeaveFullScreen();
      if (main->GetSecondWindow()) {
        layer.ShowWindow(savedForeground_, true);
        layer.SetFocus(savedForeground_);
      }
      layer.SetForegroundWindow(savedForeground_);
      views_.ForEach([](int, d3dView& view) { view.Restore(); });
    }
  } catch (const ResetFailed&) {
    // Not even the way back worked: the device waits for CheckDevice to reset it.
    debug::LogLine(L"Reset failed, device still lost");
    // ready_ stays false and the resources stay released until a reset succeeds.
    resetPending_ = true;
    return;
  }
  RestoreDeviceResources();
  SetCurrentView(mainView_, true);
  ready_ = true;
}

// ---- device loss

void d3dRenderer::UnbindDeviceObjects() {
  while (!targets_.empty()) RestoreRenderTarget();
  if (!device_) return;
  // The device holds on to whatever is bound, and Direct3D refuses a reset while default pool
  // objects are alive. Every texture stage and stream the device reports is therefore emptied
  // before anything is released.
  for (std::uint32_t i = 0; i < context_->caps.MaxSimultaneousTextures; ++i) stateManager_.SetTexture(i, nullptr);
  for (std::uint32_t i = 0; i < context_->caps.MaxStreams; ++i) stateManager_.SetStreamSource(i, nullptr, 0, 0);
  stateManager_.SetIndices(nullptr);
}

// The flag makes release and restore a pair: a second release does nothing, and neither does a
// restore without a release. Callers such as WaitDeviceRestore and Recover can therefore overlap.
void d3dRenderer::ReleaseDeviceResources() {
  if (resourcesReleased_) return;
  resourcesReleased_ = true;
  UnbindDeviceObjects();
  ReleaseScreenShotTarget();
  // Managed textures survive a reset, so only those in the default pool let go of their objects;
  // meshes are treated the same way below.
  textures_.ForEach([](d3dBaseTextureImpl* texture) {
    if (texture->IsDefaultPool()) texture->ReleaseDeviceObjects();
  });
  effectCache_.ForEach([](d3dEffect* effect) { effect->OnLostDevice(); });
  meshes_.ForEach([](d3dMeshResource* mesh) {
    if (mesh->IsDefaultPool()) mesh->ReleaseBuffers();
  });
  if (textDraw_) textDraw_->ReleaseDeviceObjects();
  cursors_.ReleaseDeviceObjects();
  streams_.ReleaseBuffers();
}

void d3dRenderer::RestoreDeviceResources() {
  if (!resourcesReleased_) return;
  stateManager_.SetDevice(device_.get());
  // The capture target is made again from its kept parameters. If none was ever asked for, the
  // sizes are not positive and nothing is made.
  CreateScreenShotTarget(screenShot_.params);
  textures_.ForEach([](d3dBaseTextureImpl* texture) {
    if (!texture->IsDefaultPool()) return;
    // Each texture has its own handler, so one that fails does not keep the rest from being
    // restored.
    try {
      texture->RecreateDeviceObjects();
    } catch (const TextureError& error) {
      // The target stays without device objects: binding it does nothing until it is made again.
      debug::LogLine(error.message());
    }
  });
  effectCache_.ForEach([](d3dEffect* effect) { effect->OnResetDevice(); });
  meshes_.ForEach([](d3dMeshResource* mesh) {
    if (mesh->IsDefaultPool()) mesh->RecreateBuffers();
  });
  stateManager_.SetDevice(device_.get());
  if (textDraw_) textDraw_->RecreateDeviceObjects();
  cursors_.RestoreDeviceObjects();
  streams_.RecreateBuffers();
  // This is cleared only when everything has been made again, and before the handler runs, so the
  // handler finds the renderer's resources in place.
  resourcesReleased_ = false;
  if (restoreHandler_ != nullptr) restoreHandler_->Restore();
}

// ---- camera, fog, states

void d3dRenderer::SetCamera(Camera* camera) {
  // The pointer is kept without ownership, even when there is no device. With a null camera, the
  // device keeps the transforms it had.
  camera_ = camera;
  if (camera == nullptr || !device_) return;
  const gfx::Matrix view = DeviceMatrix(camera->view), projection = DeviceMatrix(camera->projection);
  device_->SetTransform(gfx::TransformView, &view);
  device_->SetTransform(gfx::TransformProjection, &projection);
}

// Factors 0 to 14 move up by one, as the device numbers them from 1: factor 4 becomes 5. Anything
// else gives 0.
int d3dRenderer::ToBlendFactor(int factor) const { return factor >= 0 && factor <= 14 ? factor + 1 : 0; }

int d3dRenderer::ToCullMode(int mode) const { return mode == 1 || mode == 2 ? mode : 3; }

// Switching fog off leaves the other fog states untouched. Formula 0 is linear and uses Start and
// End, while the others use Density. Render states are 32-bit integers, so a float is passed as
// its bits: 1.0 goes in as 0x3F800000.
void d3dRenderer::SetFog(const FogParameters& fog) {
  if (!device_) return;
  stateManager_.SetRenderState(gfx::RsFogEnable, fog.Enable ? 1u : 0u);
  if (!fog.Enable) return;
  stateManager_.SetRenderState(gfx::RsFogColor, fog.Color.ToARGB());
  stateManager_.SetRenderState(gfx::RsRangeFogEnable, fog.RangeBased ? 1u : 0u);
  stateManager_.SetRenderState(fog.Mode == 1 ? gfx::RsFogTableMode : gfx::RsFogVertexMode, ToD3DFogMode(fog.Formula));
  if (fog.Formula != 0) {
    stateManager_.SetRenderState(gfx::RsFogDensity, gfx::FloatBits(fog.Density));
  } else {
    stateManager_.SetRenderState(gfx::RsFogStart, gfx::FloatBits(fog.Start));
    stateManager_.SetRenderState(gfx::RsFogEnd, gfx::FloatBits(fog.End));
  }
}

void d3dRenderer::EnableFog(bool enable) {
  if (device_) stateManager_.SetRenderState(gfx::RsFogEnable, enable ? 1u : 0u);
}

bool d3dRenderer::IsFogEnabled() const { return stateManager_.GetRenderState(gfx::RsFogEnable) != 0; }

void d3dRenderer::RestoreRenderStates() {
  if (!device_) return;
  stateManager_.SetRenderState(gfx::RsStencilEnable, 0);
  // The value 15 is 1 + 2 + 4 + 8, one bit for each of red, green, blue and alpha.
  stateManager_.SetRenderState(gfx::RsColorWriteEnable, 15);
}

void d3dRenderer::ResetTextureStages() {
  if (!device_) return;
  for (std::uint32_t stage = 0; stage < 8; ++stage) stateManager_.SetTexture(stage, nullptr);
}

int d3dRenderer::GetMaxTextureWidth() const { return static_cast<int>(context_->caps.MaxTextureWidth); }

// ---- render targets and the shadow pass

void d3dRenderer::BindViewport(const ViewportTL& viewport) {
  const Viewport& v = viewport.viewport;
  const gfx::Viewport d{static_cast<std::uint32_t>(v.X), static_cast<std::uint32_t>(v.Y),
                        static_cast<std::uint32_t>(v.Width), static_cast<std::uint32_t>(v.Height), v.MinZ, v.MaxZ};
  device_->SetViewport(&d);
}

// What is bound now is read from the device and kept in the state, whose references hold the old
// surfaces until RestoreRenderTarget. The new surfaces are kept there too, so they live as long as
// they are bound.
void d3dRenderer::PushTarget(gfx::Ptr<gfx::Surface> colour, gfx::Ptr<gfx::Surface> depth, const ViewportTL& viewport) {
  RenderTargetState state;
  device_->GetRenderTarget(0, state.colour.out());
  device_->GetDepthStencilSurface(state.depth.out());
  gfx::Viewport current;
  device_->GetViewport(&current);
  state.viewport = MakeViewportTL(static_cast<int>(current.X), static_cast<int>(current.Y),
                                  static_cast<int>(current.Width), static_cast<int>(current.Height), current.MinZ,
                                  current.MaxZ);
  // Direct3D sets the viewport to the whole surface when target 0 changes. The old viewport
  // therefore has to be read before this line, and the new one bound after it.
  device_->SetRenderTarget(0, colour.get());
  device_->SetDepthStencilSurface(depth.get());
  BindViewport(viewport);
  state.boundColour = std::move(colour);
  state.boundDepth = std::move(depth);
  targets_.push_back(std::move(state));
}

// Each refusal returns without pushing anything, so the size of targets_ tells a caller whether
// the target was really bound; BeginShadowMap relies on this.
void d3dRenderer::SetRenderTarget(TexturePtr texture, const SurfaceSelector& selector) {
  if (!texture || !device_ || !texture->GetData() || !texture->GetData()->IsRenderTarget()) return;
  d3dBaseTextureImpl* impl = ImplOf(texture);
  if (impl == nullptr) return;
  gfx::Ptr<gfx::Surface> colour = impl->GetRenderSurface(selector);
  if (!colour) return;  // released with a lost device: nothing to draw into
  PushTarget(std::move(colour), impl->GetDepthSurface(selector), impl->GetViewport());
}

void d3dRenderer::RestoreRenderTarget() {
  if (targets_.empty()) return;
  // The entry is moved out before the pop, so its references last until the surfaces are bound
  // again.
  RenderTargetState state = std::move(targets_.back());
  targets_.pop_back();
  // Direct3D does not accept a null colour target at index 0, while a null depth surface is
  // allowed and means there is none.
  if (state.colour) device_->SetRenderTarget(0, state.colour.get());
  device_->SetDepthStencilSurface(state.depth.get());
  BindViewport(state.viewport);
}

void d3dRenderer::BeginShadowMap(const SurfaceSelector& selector) {
  // The shadow map may still be bound as a texture from an earlier frame, and it must not be read
  // while it is drawn into.
  ResetTextureStages();
  shadowMap_->InPass = true;
  const std::size_t depth = targets_.size();
  SetRenderTarget(shadowMap_->GetTarget(), selector);
  // Without a shadow-map target there is nothing to clear: the view must keep its picture.
  if (targets_.size() > depth) Clear(ClearColor | ClearDepth, ColorValue(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
  BeginScene();
  SetCamera(lightCamera_ != nullptr ? lightCamera_->GetCameraPart() : nullptr);
}

// The scene is ended while InPass is still true, so no text goes into the shadow map. The target
// is restored after that, because deferred batches are drawn only inside EndScene.
void d3dRenderer::EndShadowMap() {
  EndScene();
  RestoreRenderTarget();
  shadowMap_->InPass = false;
}

// ---- frame capture

void d3dRenderer::CreateScreenShotTarget(const ViewParams& params) {
  // The restore path passes screenShot_.params itself, so releasing the target must leave the
  // parameters as they are.
  ReleaseScreenShotTarget();
  // The parameters are kept even if no target can be made now, so that a later restore can try
  // again with them.
  screenShot_.params = params;
  screenShotTarget_ = false;
  if (params.Width <= 0 || params.Height <= 0 || !device_) return;
  const auto w = static_cast<std::uint32_t>(params.Width), h = static_cast<std::uint32_t>(params.Height);
  gfx::Result r = device_->CreateRenderTarget(w, h, ToD3DFormat(params.ColorFormat), gfx::MultiSampleNone, 0, true,
                                              screenShot_.colour.out());
  if (gfx::Failed(r)) {
    debug::trace(L"Error Creating ScreenShotTarget (%X)\n") % static_cast<std::uint32_t>(r);
    throw CreateCaptureTargetError(COMMON_HERE, L"%d x %d (%s)") % params.Width % params.Height %
        GetPixelFormatName(params.ColorFormat);
  }
  r = device_->CreateDepthStencilSurface(w, h, ToD3DFormat(params.DepthFormat), gfx::MultiSampleNone, 0, true,
                                         screenShot_.depth.out());
  if (gfx::Failed(r)) {
    // The colour surface is given up too: the capture target exists only with both surfaces, and
    // screenShotTarget_ is set only then.
    ReleaseScreenShotTarget();
    debug::trace(L"Error Creating ScreenShotTarget Z-Buffer(%X)\n") % static_cast<std::uint32_t>(r);
    throw CreateCaptureTargetError(COMMON_HERE, L"%d x %d (Z=%s)") % params.Width % params.Height %
        GetPixelFormatName(params.DepthFormat);
  }
  screenShot_.viewport = MakeViewportTL(0, 0, params.Width, params.Height, 0.0f, 1.0f);
  screenShotTarget_ = true;
}

void d3dRenderer::ReleaseScreenShotTarget() {
  screenShot_.colour.reset();
  screenShot_.depth.reset();
  screenShotTarget_ = false;
}

// EndScreenShot has to get the same flag as this call; otherwise it would pop a target that was
// not pushed here, or leave the capture target bound.
void d3dRenderer::BeginScreenShot(bool enable) {
  if (!screenShotTarget_ || !enable) return;
  PushTarget(screenShot_.colour, screenShot_.depth, screenShot_.viewport);
}

void d3dRenderer::EndScreenShot(bool enable) {
  if (screenShotTarget_ && enable) RestoreRenderTarget();
}

void d3dRenderer::SaveScreenShot(bool useTarget, const std::wstring& fileName, int fileFormat, TexturePtr texture) {
  if (screenShotTarget_ && useTarget) {
    SaveSurfaceToFile(screenShot_.colour.get(), fileName, fileFormat, poly::PolyContext());
    return;
  }
  SaveViewSurface(fileName, fileFormat, std::move(texture));
}

// ---- effects and text

void d3dRenderer::LoadEffectImpl(EffectImplPtr& out, const std::wstring& name) {
  const std::wstring path = name + L".fx";
  if (d3dEffect* shared = effectCache_.Find(path)) {
    out = shared;
    return;
  }
  boost::intrusive_ptr<d3dEffect> made(new d3dEffect(this));
  made->Load(path);
  Register(*made);
  made->SetStateManager(&stateManager_);
  out = made;
}

TextDrawImpl* d3dRenderer::GetTextDraw() { return textDraw_.get(); }

void d3dRenderer::SetStateManagerEffect(fx::Effect* effect) { stateManager_.SetCurrentEffect(effect); }

void d3dRenderer::CommitStates() { stateManager_.CommitEffectChanges(); }

int d3dRenderer::LoadSurfaceFromFile(const std::wstring& path, const poly::PolyContext& context) {
  try {
    context.Confined().LoadFile(poly::PolyPath(path));
  } catch (const common::io_error& error) {
    debug::LogLine(error.message());
  } catch (...) {
    debug::LogFormat(common::format(L"Error loading surface from %s") % path);
  }
  return 0;
}

std::wstring d3dRenderer::GetName() const { return std::wstring(); }

// ---- format support

bool d3dRenderer::CheckFormat(std::uint32_t usage, gfx::ResourceType type, int format) {
  return gfx::Succeeded(context_->CheckFormat(usage, type, ToD3DFormat(format)));
}

bool d3dRenderer::IsDepthSurfaceFormatSupported(int format) {
  return CheckFormat(gfx::UsageDepthStencil, gfx::ResourceSurface, format);
}
bool d3dRenderer::IsDepthTextureFormatSupported(int format) {
  return CheckFormat(gfx::UsageDepthStencil, gfx::ResourceTexture, format);
}
bool d3dRenderer::IsRenderTargetSurfaceFormatSupported(int format) {
  return CheckFormat(gfx::UsageRenderTarget, gfx::ResourceSurface, format);
}
bool d3dRenderer::IsRenderTargetTextureFormatSupported(int format) {
  return CheckFormat(gfx::UsageRenderTarget, gfx::ResourceTexture, format);
}

bool d3dRenderer::IsTextureFormatSupported(int format) {
  if (!IsDepthOrUndefinedFormat(format) && !IsColorFormat(format)) return false;
  return CheckFormat(0, gfx::ResourceSurface, format);
}

// This differs from IsTextureFormatSupported in the colour case: a colour format is asked about as
// a texture here, and as a plain surface there.
bool d3dRenderer::GetTextureFormatSupport(int format) {
  if (IsDepthOrUndefinedFormat(format)) return CheckFormat(0, gfx::ResourceSurface, format);
  if (IsColorFormat(format)) return CheckFormat(0, gfx::ResourceTexture, format);
  return false;
}

// ---- instance streams

InstanceStreamImpl* d3dRenderer::CreateInstanceStream(int size) { return streams_.Take(context_, size); }

void d3dRenderer::GetInstanceStream(InstanceStreamImpl* stream) { streams_.GiveBack(stream); }

void d3dRenderer::SetInstanceStream(InstanceStreamImpl* stream, int streamIndex, int offset) {
  // The membership test has to come before the cast, as it shows that the stream came from this
  // renderer's own pool.
  if (!streams_.Contains(stream) || !device_) return;
  auto* own = static_cast<d3dInstanceStream*>(stream);
  // The buffer is unlocked before it is bound, because the device cannot draw from a locked one.
  own->Unlock();
  stateManager_.SetStreamSource(static_cast<std::uint32_t>(streamIndex), own->GetBuffer(),
                                static_cast<std::uint32_t>(offset), 0);
}

// ---- registries

void d3dRenderer::Register(d3dBaseTextureImpl& texture) {
  if (!texture.HasResourceName() || !textures_.AddNamed(texture.GetResourceName(), &texture))
    textures_.AddUnnamed(&texture);
}

void d3dRenderer::Unregister(d3dBaseTextureImpl& texture) { textures_.Remove(&texture); }

// As with textures, an effect that cannot be entered by name is kept unnamed. LoadEffectImpl
// cannot find it to share, but it still hears of device loss.
void d3dRenderer::Register(d3dEffect& effect) {
  if (!effect.HasResourceName() || !effectCache_.AddNamed(effect.GetResourceName(), &effect))
    effectCache_.AddUnnamed(&effect);
}

void d3dRenderer::Unregister(d3dEffect& effect) { effectCache_.Remove(&effect); }

// Meshes are never looked up by name; they are entered only so that device loss and the destructor
// can visit them.
void d3dRenderer::Register(d3dMeshResource& mesh) { meshes_.AddUnnamed(&mesh); }

void d3dRenderer::Unregister(d3dMeshResource& mesh) { meshes_.Remove(&mesh); }

}  // namespace d3dRender
}  // namespace render
