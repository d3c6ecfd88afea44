#pragma once
// Fixtures of the GUI tests: a null renderer whose texture read-back hands out texels of known alpha,
// which keeps the draws it is given, counts its effect loads and gives named textures chosen sizes;
// a fresh window manager around each test, and a window that writes what happens to it into one
// shared log.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Engine/console/ConsoleRenderer.h"
#include "Engine/render/Effect.h"
#include "Engine/render/Mesh.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderWindow.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureError.h"
#include "Foundation/common/Localization.h"
#include "Gui/Dialog.h"
#include "Gui/Window.h"
#include "Gui/WindowManager.h"
#include "Input/KeyCodes.h"

namespace gui {

inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

}  // namespace gui

namespace gui_test {

using Log = std::vector<std::string>;

// The null renderer, except that reading texels back gives the requested region of a texture whose
// alpha at (x, y) is Alpha(x, y) (opaque everywhere unless a test says otherwise).
class MaskRenderer : public render::ConsoleRenderer {
 public:
  static std::function<std::uint8_t(int x, int y)>& Alpha() {
    static std::function<std::uint8_t(int, int)> alpha;
    return alpha;
  }

  int GetTextureSurfaceData(render::SurfaceData& out, render::TexturePtr, const render::Rect* rect, int, int, int,
                            const render::SurfaceSelector&) override {
    const int width = rect->Right - rect->Left;
    const int height = rect->Bottom - rect->Top;
    out.Mode = 1;
    out.Width = width;
    out.Height = height;
    out.BytesPerPixel = 4;
    out.Pitch = width * 4;
    out.Format = render::FormatA8R8G8B8;
    auto* bytes = new std::uint8_t[static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4]();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t alpha = Alpha() ? Alpha()(rect->Left + x, rect->Top + y) : 0xff;
        const std::uint32_t argb = static_cast<std::uint32_t>(alpha) << 24 | 0x00808080u;
        std::memcpy(bytes + (static_cast<std::size_t>(y) * width + x) * 4, &argb, 4);
      }
    }
    out.Data = bytes;
    return 0;
  }

  // One DrawMesh call as it was made.
  struct Draw {
    render::MeshInterfacePtr Mesh;
    geometry::DrawRange Range;
    render::EffectInstance* Instance;
  };

  void DrawMesh(render::MeshInterfacePtr mesh, const geometry::DrawRange& range,
                render::EffectInstance& instance) override {
    draws.push_back(Draw{std::move(mesh), range, &instance});
  }

  void LoadEffectImpl(render::EffectImplPtr& out, const std::wstring& name) override {
    ++effectLoads[name];
    if (effectMaker) {
      out = effectMaker(name);
      return;
    }
    render::ConsoleRenderer::LoadEffectImpl(out, name);
  }

  // A texture file named in textureSizes that is not there loads as a blank texture of that size.
  void CreateTextureImplShared(render::TextureImplPtr& out, const std::wstring& fileName,
                               render::TextureDataPtr data) override {
    CreateSized(out, fileName, data, [&] { render::ConsoleRenderer::CreateTextureImplShared(out, fileName, data); });
  }
  void CreateTextureImplFrom(render::TextureImplPtr& out, const std::wstring& fileName,
                             const poly::PolyContext& context, render::TextureDataPtr data) override {
    CreateSized(out, fileName, data,
                [&] { render::ConsoleRenderer::CreateTextureImplFrom(out, fileName, context, data); });
  }
  void CreateSized(render::TextureImplPtr& out, const std::wstring& fileName, const render::TextureDataPtr& data,
                   const std::function<void()>& load) {
    auto size = textureSizes.find(fileName);
    if (size == textureSizes.end()) {
      load();
      return;
    }
    try {
      load();
    } catch (const render::TextureError&) {
      CreateTextureImpl(out,
                        render::TextureDesc(render::TexturePlain, render::UsageStatic, size->second.first,
                                            size->second.second, 1, 1, render::FormatA8R8G8B8),
                        data);
    }
  }

  std::vector<Draw> draws;
  std::map<std::wstring, int> effectLoads;
  std::map<std::wstring, std::pair<int, int>> textureSizes;
  // Makes the effect implementations in place of the null ones when set.
  std::function<render::EffectImplPtr(const std::wstring&)> effectMaker;
};

// What one draw of a flush drew: its vertices and indices, read back from the null mesh.
template <class Vertex>
struct Drawn {
  std::vector<Vertex> vertices;
  std::vector<std::uint16_t> indices;
};

template <class Vertex>
Drawn<Vertex> ReadBack(const MaskRenderer::Draw& draw) {
  auto& mesh = static_cast<render::RenderMesh&>(*draw.Mesh);
  Drawn<Vertex> out;
  const render::MeshLock vertices = mesh.LockVertices(0, 0);
  EXPECT_EQ(vertices.Stride, Vertex::Stride);
  out.vertices.resize(static_cast<std::size_t>(draw.Range.vertexCount));
  std::memcpy(out.vertices.data(), vertices.Data, out.vertices.size() * sizeof(Vertex));
  mesh.UnlockVertices();
  const int perPrimitive = draw.Range.type == geometry::LineList ? 2 : 3;
  const render::MeshLock indices = mesh.LockIndices(0, 0);
  out.indices.resize(static_cast<std::size_t>(draw.Range.primitiveCount * perPrimitive));
  std::memcpy(out.indices.data(), indices.Data, out.indices.size() * sizeof(std::uint16_t));
  mesh.UnlockIndices();
  return out;
}

// A static texture of the size, realised by the global renderer.
inline render::TexturePtr MakeTexture(int width, int height) {
  return render::TexturePtr(new render::Texture(
      render::TextureDesc(render::TexturePlain, render::UsageStatic, width, height, 1, 1, render::FormatA8R8G8B8)));
}

inline render::Renderer* MakeMaskRenderer(int) { return new MaskRenderer(); }

class GuiTest : public testing::Test {
 protected:
  void SetUp() override {
    MaskRenderer::Alpha() = nullptr;
    render::SetRendererMaker(&MakeMaskRenderer);
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow window;
    render::GetRenderer()->InitRenderer(window, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
    Manager().Reset();
    common::Localization::Instance().Reset();
  }
  void TearDown() override {
    Manager().Reset();
    common::Localization::Instance().Reset();
    render::DestroyRenderer();
    render::SetRendererMaker(nullptr);
    MaskRenderer::Alpha() = nullptr;
  }

  static gui::WindowManager& Manager() { return gui::WindowManager::Instance(); }
  static MaskRenderer& Renderer() { return static_cast<MaskRenderer&>(*render::GetRenderer()); }

  Log log;
};

// The drawing tests: the line patterns load as 64 x 32 texels (eight patterns), "a.dds" as 64 x 64
// and "b.dds" as 32 x 16; any other name loads as a texture without implementation.
class GuiDrawTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    Renderer().textureSizes[L"GUI/line_patterns.dds"] = {64, 32};
    Renderer().textureSizes[L"a.dds"] = {64, 64};
    Renderer().textureSizes[L"b.dds"] = {32, 16};
  }

  static render::TexturePtr Named(const std::wstring& name) { return render::TexturePtr(new render::Texture(name)); }
};

// Writes its notifications and the messages its slots receive as "name.Event" lines.
class LogWindow : public gui::Window {
 public:
  LogWindow(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  ~LogWindow() override {
    if (deleted != nullptr) *deleted = true;
  }

  GUI_DECLARE_MESSAGE_MAP()

  void OnApply(const gui::Message& message) { Write("Apply " + std::to_string(message.code)); }
  void OnBroadcastSeen(const gui::Message&) { Write("Broadcast"); }
  void OnKeyDown(const gui::Message& message) override {
    const auto* data = dynamic_cast<const gui::DefKeyData*>(message.data.get());
    Write("KeyDown " + std::to_string(data != nullptr ? data->key : -1));
  }
  void OnKeyUp(const gui::Message&) { Write("KeyUp"); }
  void OnChar(const gui::Message&) { Write("Char"); }
  void OnWheel(const gui::Message&) { Write("Wheel"); }
  void OnContextMenu(const gui::Message& message) {
    const auto* data = dynamic_cast<const gui::DefContextMenuData*>(message.data.get());
    Write("ContextMenu " + std::to_string(data->x) + "," + std::to_string(data->y));
  }
  void OnButton(const gui::Message& message) { Write("Button " + std::to_string(message.id)); }
  void OnTimer(const gui::Message&) override { Write("Timer"); }
  void OnLButtonDown(const gui::Message& message) override {
    Write("LButtonDown");
    gui::Window::OnLButtonDown(message);
  }
  void OnRButtonDown(const gui::Message& message) override {
    Write("RButtonDown");
    gui::Window::OnRButtonDown(message);
  }
  void OnMouseMove(const gui::Message&) override { Write("MouseMove"); }

  bool PreCreate(gui::CreateParams& params) override { return refuseCreate ? false : gui::Window::PreCreate(params); }
  bool OnCreate() override {
    Write("Create");
    return !failOnCreate;
  }
  void OnKillFocus() override { Write("KillFocus"); }
  void OnSetFocus() override { Write("SetFocus"); }
  void OnCaptureLost() override { Write("CaptureLost"); }
  void OnShow(bool visible) override { Write(visible ? "Show" : "Hide"); }
  void OnCaptionChanged() override { Write("Caption " + std::string(GetCaption().begin(), GetCaption().end())); }
  void OnMouseHover(bool entered) override { Write(entered ? "Enter" : "Leave"); }
  void OnActivate() override { Write("Activate"); }
  void OnDeactivate() override { Write("Deactivate"); }
  void OnDestroy() override {
    Write("Destroy");
    gui::Window::OnDestroy();
  }
  void ProcessInput(input::GameActions& actions) override {
    Write("ProcessInput " + std::to_string(actions.size()));
    if (takeInput) actions.clear();
  }

  bool refuseCreate = false;
  bool failOnCreate = false;
  bool takeInput = false;
  bool* deleted = nullptr;

 private:
  void Write(const std::string& text) { log_.push_back(name_ + "." + text); }

  Log& log_;
  std::string name_;
};

// Message codes and control ids LogWindow's own map binds.
constexpr std::int32_t ApplyCode = 5;
constexpr std::int32_t ApplyControl = 7;
constexpr std::int32_t BroadcastCode = 3;

inline gui::Rect R(int left, int top, int right, int bottom) { return gui::Rect{left, top, right, bottom}; }

inline gui::Message KeyMessage(std::int32_t id, std::int32_t key) {
  return gui::Message{id, 0, 0, gui::MsgDataPtr(new gui::DefKeyData(0, 0, key, 0))};
}

inline gui::Message MouseMessage(std::int32_t id, int x, int y) {
  return gui::Message{id, 0, 0, gui::MsgDataPtr(new gui::DefMouseData(x, y, 0, 0))};
}

// A raw key action (kind 1 to 5) at a cursor position.
inline input::GameAction KeyAction(std::int16_t kind, std::uint16_t key, int x = 0, int y = 0, int flags = 0) {
  input::GameAction action;
  action.ID = kind;
  action.Key = static_cast<std::int16_t>(key);
  action.MPosX = x;
  action.MPosY = y;
  action.Flags = flags;
  return action;
}

// A mouse-motion action: the cursor position, the movement and the wheel notches.
inline input::GameAction MoveAction(int x, int y, int dx = 1, int dy = 0, int wheel = 0) {
  input::GameAction action;
  action.ID = input::ActionMouseMoved;
  action.MPosX = x;
  action.MPosY = y;
  action.AxisX = dx;
  action.AxisY = dy;
  action.AxisZ = wheel;
  return action;
}

constexpr std::uint32_t TopLevelVisible = gui::WindowStyle::Popup | gui::WindowStyle::Visible;
constexpr std::uint32_t ChildVisible = gui::WindowStyle::Child | gui::WindowStyle::Visible;

}  // namespace gui_test
