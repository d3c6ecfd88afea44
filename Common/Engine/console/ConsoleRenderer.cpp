/*
 * Stands in for a drawing back end by doing only its bookkeeping. Views are kept by id with one
 * selected, and size queries answer from that one. Draw calls append records to a list that
 * EndScene moves to the last scene's list. Textures and effects are looked up by name before a new
 * one is made, and the registries hold plain pointers that do not keep the objects alive. Objects
 * therefore take themselves out when they die, and the renderer's destructor detaches those that
 * outlive it.
 */
#include "Engine/console/ConsoleRenderer.h"

#include <algorithm>

#include "Engine/console/ConsoleEffectImpl.h"
#include "Engine/console/ConsoleMesh.h"
#include "Engine/console/ConsoleTexture.h"
#include "Engine/render/AuxDrawQueue.h"
#include "Engine/render/Camera.h"
#include "Engine/render/DrawBatchQueue.h"
#include "Engine/render/FontManager.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/ShadowMapRef.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Engine/render/TextureError.h"
#include "Foundation/poly/PolyContext.h"

namespace render {

namespace {

// Named objects go under their name; an object whose name is taken or that has none is kept in order.
template <class T>
void Enter(ResourceRegistry<T>& registry, T& object) {
  // AddNamed runs only for an object with a name, and its refusal of a taken name falls through to
  // AddUnnamed. Either way the object is registered, so Detach will reach it.
  if (!object.HasResourceName() || !registry.AddNamed(object.GetResourceName(), &object)) registry.AddUnnamed(&object);
}

// Cuts every registered object loose from the renderer going away.
template <class T>
void Detach(ResourceRegistry<T>& registry) {
  // Detaching comes before Clear, which drops the pointers needed to reach the objects. An object
  // left attached would call Unregister on a destroyed renderer from its own destructor.
  registry.ForEach([](T* object) { object->DetachRenderer(); });
  registry.Clear();
}

}  // namespace

void ConsoleView::Resize(int width, int height) {
  // A size below 1, as a minimised window may report, becomes 1, so the viewport and the
  // parameters made from it never see a zero or negative extent.
  ViewportRect.Width = width < 1 ? 1 : width;
  ViewportRect.Height = height < 1 ? 1 : height;
  TL = MakeTLParams(ViewportRect.Width, ViewportRect.Height);
}

ConsoleRenderer::ConsoleRenderer() : Renderer(NullKind) {}

ConsoleRenderer::~ConsoleRenderer() {
  // Cleared before the views go, since it points into one of them.
  current_ = nullptr;
  views_.Clear();
  Detach(meshes_);
  Detach(textures_);
  Detach(effectImpls_);
}

// ---- views

void ConsoleRenderer::InitRenderer(RenderWindow& window, const ViewParams& params) {
  const int view = CreateView(window, params);
  mainView_ = secondMainView_ = view;
  // Forced, so that the new view is selected even if its id equals the initial value of
  // currentView_.
  SetCurrentView(view, true);
  fontManager_->LoadDefaultOrEmpty();
  ready_ = true;
}

void ConsoleRenderer::InitRendererShared(RenderWindow& window, const ViewParams& params, RenderWindow&) {
  // With no device there is nothing to share, so the second window is ignored.
  InitRenderer(window, params);
}

int ConsoleRenderer::CreateView(RenderWindow&, const ViewParams& params) {
  auto view = std::make_unique<ConsoleView>();
  view->Resize(params.Width, params.Height);
  return views_.Add(std::move(view));
}

int ConsoleRenderer::CreateScreenShotView(RenderWindow& window, const ViewParams& params) {
  return CreateView(window, params);
}

void ConsoleRenderer::DestroyView(int view) {
  // Compared before Remove, while the id can still be looked up. Only current_ is reset;
  // currentView_ keeps the old id, which is why SetCurrentView also tests current_.
  if (views_.Find(view) == current_) current_ = nullptr;
  views_.Remove(view);
}

void ConsoleRenderer::ResizeView(int view, int width, int height) {
  if (ConsoleView* found = views_.Find(view)) found->Resize(width, height);
}

void ConsoleRenderer::Clear(int, const ColorValue&, float, int) {}

int ConsoleRenderer::SetCurrentView(int view, bool force) {
  const int previous = currentView_;
  // The shortcut needs a live view: after the current one was destroyed the id may still match,
  // and the lookup below has to run.
  if (view == currentView_ && !force && current_ != nullptr) return previous;
  ConsoleView* found = views_.Find(view);
  // An unknown id leaves the selection as it was. The return value is the same as on success, so
  // callers can't tell the two apart by it.
  if (found == nullptr) return previous;
  currentView_ = view;
  current_ = found;
  return previous;
}

const ConsoleView& ConsoleRenderer::CurrentView() const {
  // Before a view is selected (or after the current one was destroyed) a view of the default size.
  static const ConsoleView none;
  return current_ != nullptr ? *current_ : none;
}

Viewport ConsoleRenderer::GetViewport() const { return CurrentView().ViewportRect; }

TLParams ConsoleRenderer::GetTLParams() const { return CurrentView().TL; }

// ---- frame

void ConsoleRenderer::EndScene() {
  fontManager_->DiscardQueued();
  auxDrawQueue_->Clear();
  if (batchQueue_) batchQueue_->Clear();
  // Swapping hands the finished list over without copying, and the clear that follows drops the
  // older scene's records while keeping their memory for the next scene.
  lastScene_.swap(draws_);
  draws_.clear();
  lines_ = 0;
  points_ = 0;
}

void ConsoleRenderer::BeginShadowMap(const SurfaceSelector&) {
  shadowMap_->InPass = true;
  // The scene is seen from the light during the pass. With no light set the camera becomes null.
  SetCamera(lightCamera_ != nullptr ? lightCamera_->GetCameraPart() : nullptr);
}

void ConsoleRenderer::EndShadowMap() { shadowMap_->InPass = false; }

// ---- meshes

void ConsoleRenderer::CreateRenderMesh(RenderMeshPtr& out, MeshOwnerProxy* owner) {
  out = new ConsoleMesh(owner, this);
}

void ConsoleRenderer::NoteDraw(const MeshInterface& mesh, const geometry::DrawRange& range,
                               const EffectInstance& instance) {
  ConsoleDraw draw;
  // An instance without an effect still gives a record, with an empty effect name.
  if (const BasicEffectPtr effect = instance.GetEffect()) draw.Effect = effect->GetResourceName();
  draw.Vertices = mesh.GetVertexCount();
  draw.RangeVertices = range.vertexCount;
  draws_.push_back(draw);
}

void ConsoleRenderer::DrawMeshInstance(MeshInterfacePtr mesh, EffectInstance& instance) {
  if (mesh) NoteDraw(*mesh, mesh->GetDrawRange(), instance);
}

void ConsoleRenderer::DrawMesh(MeshInterfacePtr mesh, const geometry::DrawRange& range, EffectInstance& instance) {
  if (mesh) NoteDraw(*mesh, range, instance);
}

int ConsoleRenderer::DrawnVertices(const std::vector<ConsoleDraw>& draws, const std::wstring& effect) {
  int vertices = 0;
  for (const ConsoleDraw& draw : draws) {
    // Sums the vertex count of the whole mesh, not of the range drawn: two draws of a 100-vertex
    // mesh with the effect give 200, whatever their ranges.
    if (draw.Effect == effect) vertices += draw.Vertices;
  }
  return vertices;
}

// ---- textures

void ConsoleRenderer::CreateTextureImpl(TextureImplPtr& out, const TextureDesc& description, TextureDataPtr data) {
  boost::intrusive_ptr<ConsoleTextureImpl> made;
  switch (description.Usage) {
    case UsageStatic: made = new StaticConsoleTextureImpl(this, data); break;
    case UsageDynamic: made = new DynamicConsoleTextureImpl(this, data); break;
    case UsageRenderTarget:
    case UsageShadowMap: made = new RTSMConsoleTextureImpl(this, data); break;
    // An unknown usage is no error here: the caller gets an empty pointer.
    default: out.reset(); return;
  }
  // Create comes before Register, so a description it refuses throws with nothing registered and
  // out unchanged.
  made->Create(description);
  Register(*made);
  out = made;
}

void ConsoleRenderer::CreateTextureImplFrom(TextureImplPtr& out, const std::wstring& fileName,
                                            const poly::PolyContext& context, TextureDataPtr data) {
  TextureFromFile(out, fileName, context, data);
}

void ConsoleRenderer::CreateTextureImplShared(TextureImplPtr& out, const std::wstring& fileName, TextureDataPtr data) {
  TextureFromFile(out, fileName, poly::PolyContext(), data);
}

void ConsoleRenderer::TextureFromFile(TextureImplPtr& out, const std::wstring& fileName,
                                      const poly::PolyContext& context, const TextureDataPtr& data) {
  // Shares what is registered under the file name. A new texture is entered under the name in its
  // data instead, so a later call finds it only if that name equals fileName.
  if (ConsoleTextureImpl* shared = textures_.Find(fileName)) {
    out = shared;
    return;
  }
  try {
    boost::intrusive_ptr<StaticConsoleTextureImpl> made(new StaticConsoleTextureImpl(this, data));
    made->LoadFromMemory(context.LoadFile(poly::PolyPath(fileName)));
    Register(*made);
    out = made;
  } catch (const TextureError&) {
    throw;
  } catch (...) {
    throw TextureError(COMMON_HERE, GenericFailureResult, TextureReadError, fileName);
  }
}

namespace {

// The lockable texels of the texture as A8R8G8B8 rows, or false.
bool ReadConsoleTexels(const TexturePtr& texture, const Rect* rect, int width, int height,
                       const SurfaceSelector& selector, SurfaceData& out) {
  if (!texture || !texture->GetImpl()) return false;
  _TextureImpl& impl = *texture->GetImpl();
  SurfaceData locked;
  try {
    impl.Lock(locked, 1, selector);
  } catch (const TextureError&) {
    return false;
  }
  const auto* source = static_cast<const std::uint8_t*>(locked.Data);
  // Zero bytes marks a format that can't be converted and makes the surface unreadable below.
  const int bytes = locked.Format == FormatX8 ? 1 : (locked.Format == FormatA8R8G8B8 || locked.Format == FormatX8R8G8B8) ? 4 : 0;
  Rect region{0, 0, locked.Width, locked.Height};
  if (rect != nullptr) region = *rect;
  // The rectangle must lie within the surface and hold at least one texel; it is refused, not
  // clipped.
  const bool inside = region.Left >= 0 && region.Top >= 0 && region.Right <= locked.Width &&
                      region.Bottom <= locked.Height && region.Left < region.Right && region.Top < region.Bottom;
  const bool readable = source != nullptr && bytes != 0 && inside && locked.Pitch >= locked.Width * bytes;
  if (readable) {
    const int w = width == -1 ? region.Right - region.Left : width;
    const int h = height == -1 ? region.Bottom - region.Top : height;
    // The limit bounds the block at 16384 x 16384 x 4 bytes, 1 GiB.
    if (w > 0 && h > 0 && w <= 16384 && h <= 16384) {
      auto* texels = new std::uint8_t[static_cast<std::size_t>(w) * h * 4];
      for (int y = 0; y < h; ++y) {
        // Rounds down, so the row stays below region.Bottom. Reading 4 rows into 2 takes rows 0
        // and 2; reading 2 into 4 takes 0, 0, 1, 1. The product is formed in 64 bits so that it
        // can't overflow.
        const int sy = region.Top + static_cast<int>(static_cast<std::int64_t>(y) * (region.Bottom - region.Top) / h);
        for (int x = 0; x < w; ++x) {
          const int sx = region.Left + static_cast<int>(static_cast<std::int64_t>(x) * (region.Right - region.Left) / w);
          const std::uint8_t* from = source + static_cast<std::size_t>(sy) * locked.Pitch + static_cast<std::size_t>(sx) * bytes;
          std::uint8_t* to = texels + (static_cast<std::size_t>(y) * w + x) * 4;
          if (bytes == 1) {
            to[0] = to[1] = to[2] = from[0];
            to[3] = 255;
          } else {
            std::copy_n(from, 4, to);
            // The fourth byte of X8R8G8B8 carries no alpha, so it is overwritten to make the texel
            // opaque.
            if (locked.Format == FormatX8R8G8B8) to[3] = 255;
          }
        }
      }
      out.Width = w;
      out.Height = h;
      out.Data = texels;
    }
  }
  // Also reached when the format or the rectangle was refused, so the surface does not stay
  // locked.
  impl.Unlock(locked);
  // Relies on the caller having set out.Data to null before the call.
  return out.Data != nullptr;
}

}  // namespace

int ConsoleRenderer::GetTextureSurfaceData(SurfaceData& out, TexturePtr texture, const Rect* rect, int width,
                                           int height, int, const SurfaceSelector& selector) {
  out.Level = out.Slice = out.Face = 0;
  out.Mode = 1;
  out.Format = FormatA8R8G8B8;
  out.BytesPerPixel = 4;
  out.Data = nullptr;
  if (ReadConsoleTexels(texture, rect, width, height, selector, out)) {
    out.Pitch = out.Width * 4;
    return 0;
  }
  out.Mode = 1;
  out.Width = out.Height = 1;
  out.BytesPerPixel = out.Pitch = 4;
  out.Format = FormatA8R8G8B8;
  // Allocated with new[] like the block of a successful read, so the caller releases both in the
  // same way.
  out.Data = new std::uint8_t[4]();
  return 0;
}

// ---- cursors

bool ConsoleRenderer::RegisterCursor(int id, const CursorDesc&) { return cursors_.insert(id).second; }

bool ConsoleRenderer::UnregisterCursor(int id) {
  if (cursors_.erase(id) == 0) return false;
  // Removing the selected cursor leaves none selected, so HasCursor turns false.
  if (currentCursor_ == id) currentCursor_ = -1;
  return true;
}

int ConsoleRenderer::SetCursor(int id) {
  const int previous = currentCursor_;
  // An id that is not registered is ignored; -1 is accepted without registration and deselects.
  if (id != currentCursor_ && (id == -1 || cursors_.count(id) != 0)) currentCursor_ = id;
  return previous;
}

bool ConsoleRenderer::ShowCursor(bool show) {
  const bool previous = cursorShown_;
  cursorShown_ = show;
  return previous;
}

// ---- effects and text

void ConsoleRenderer::LoadEffectImpl(EffectImplPtr& out, const std::wstring& name) {
  if (ConsoleEffectImpl* shared = effectImpls_.Find(name)) {
    out = shared;
    return;
  }
  boost::intrusive_ptr<ConsoleEffectImpl> made(new ConsoleEffectImpl(this));
  // Loaded before it is registered: if Load throws, no half-made effect can be found under the
  // name.
  made->Load(name);
  Register(*made);
  out = made;
}

void ConsoleRenderer::DrawConsoleText(const std::wstring&, const math::vec3&, std::uint32_t) {}

void ConsoleRenderer::MeasureConsoleText(const std::wstring& text, int& width, int& height) {
  width = static_cast<int>(text.size());
  height = 1;
}

// ---- registries

void ConsoleRenderer::Register(ConsoleMesh& mesh) { meshes_.AddUnnamed(&mesh); }
// Called from the mesh's destructor, so the registry never keeps a pointer to a dead mesh.
void ConsoleRenderer::Unregister(ConsoleMesh& mesh) { meshes_.Remove(&mesh); }
void ConsoleRenderer::Register(ConsoleTextureImpl& texture) { Enter(textures_, texture); }
void ConsoleRenderer::Unregister(ConsoleTextureImpl& texture) { textures_.Remove(&texture); }
void ConsoleRenderer::Register(ConsoleEffectImpl& effect) { Enter(effectImpls_, effect); }
void ConsoleRenderer::Unregister(ConsoleEffectImpl& effect) { effectImpls_.Remove(&effect); }

}  // namespace render
