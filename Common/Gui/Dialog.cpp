#include "Gui/Dialog.h"

#include "Engine/render/Renderer.h"
#include "Engine/render/Texture.h"
#include "Engine/render/RenderTypes.h"
#include "Foundation/common/Exception.h"
#include "Input/KeyCodes.h"
#include "Gui/Button.h"
#include "Gui/EditBox.h"
#include "Gui/Resource.h"
#include "Gui/ResourceManager.h"
#include "Gui/TextureMath.h"
#include "Gui/WindowManager.h"
#include "Platform/Window/Window.h"

namespace gui {

GUI_BEGIN_MESSAGE_MAP(Dialog, Window)
  GUI_MESSAGE_ENTRY(MsgCommand, 0, IdOk, Dialog, OnCommand)
  GUI_MESSAGE_ENTRY(MsgCommand, 0, IdCancel, Dialog, OnCommand)
  GUI_MESSAGE_ENTRY(MsgKeyDown, 0, 0, Dialog, OnKeyDown)
GUI_END_MESSAGE_MAP()

Dialog::Dialog(Window* parent) : Dialog(0, parent) {}

Dialog::Dialog(std::int32_t resourceId, Window* parent) : ownerAtConstruction_(parent), resourceId_(resourceId) {
  SetKeyMask(KeyMask::Dialog);
  if (parent != nullptr) SetOwner(parent->IsChild() ? parent->GetOwner() : parent);
}

namespace {

// A window remembered before frames ran that may have been destroyed in them: touched afterwards
// only when the manager still holds it under its handle.
struct RememberedWindow {
  Window* window = nullptr;
  std::uint32_t handle = 0;

  explicit RememberedWindow(Window* w) : window(w), handle(w != nullptr ? w->GetHandle() : 0) {}
  Window* Alive() const {
    if (window == nullptr || handle == 0) return nullptr;
    return WindowManager::Instance().FindWindow(handle) == window ? window : nullptr;
  }
};

}  // namespace

void Dialog::Show() {
  if (!created_ && !Create(resourceId_)) return;
  ModifyStyle(WindowStyle::Modal, 0);
  AdjustPosition();
  OnInitDialog();
  ShowInitialised();
}

void Dialog::ShowInitialised() {
  // A resource that makes the dialog visible activated it as it was created, before OnInitDialog
  // attached the controls its activation gives the keyboard to: it is activated again with them.
  const bool shownAtCreation = IsVisible();
  ShowWindow(2);
  if (shownAtCreation) WindowManager::Instance().ActivateWindow(this, true);
}

std::uint32_t Dialog::DoModal() {
  WindowManager& manager = WindowManager::Instance();
  const RememberedWindow focus(manager.GetFocusWindow());
  const RememberedWindow reactivate(manager.GetActiveWindow() != nullptr ? manager.GetActiveWindow() : GetOwner());
  // A dialog of a screen that was ended, or one asked for while the program closes, never shows: nobody
  // is there to answer it.
  const bool ownerEnded = ownerAtConstruction_ != nullptr && ownerAtConstruction_->IsEnded();
  if (IsEnded() || ownerEnded || WindowManager::IsClosing()) {
    result_ = ResultCancel;
    return result_;
  }
  if (!created_ && !Create(resourceId_)) return static_cast<std::uint32_t>(-1);
  result_ = 0;
  ModifyStyle(0, WindowStyle::Modal);
  AdjustPosition();
  OnInitDialog();
  ShowInitialised();
  RunModalLoop();
  // Destroyed by a frame of the loop: nothing of it is left to hide or take down.
  if (!created_) return result_;
  ShowWindow(0);
  if (Window* window = focus.Alive()) window->SetFocus();
  // A focus window that kept the focus all along leaves the activation as the dialog left it: the
  // remembered window is activated then too, so the keyboard does not go to a hidden dialog.
  if (manager.GetActiveWindow() == nullptr || manager.GetActiveWindow() == this) {
    if (Window* window = reactivate.Alive(); window != nullptr && window != this) manager.Activate(window);
  }
  Destroy();
  return result_;
}

void Dialog::TakeMouse() {
  WindowManager& manager = WindowManager::Instance();
  const Window* capture = manager.GetCaptureWindow();
  const Window* inside = capture;
  while (inside != nullptr && inside != this) inside = inside->GetParent();
  if (capture != nullptr && inside == nullptr) {
    // Also finds the window under the cursor again.
    ReleaseCapture();
  } else if (capture == nullptr) {
    manager.UpdateMouseOver(manager.GetLastMousePosition());
  }
}

std::uint32_t Dialog::RunModalLoop() {
  if (result_ == 0 && created_) TakeMouse();
  // Listed while it runs, however it ends (a frame may raise).
  struct Listed {
    Listed(std::vector<Dialog*>& list, Dialog* dialog) : loops(list), slot(list.size()) { loops.push_back(dialog); }
    ~Listed() {
      if (loops.size() > slot) loops.resize(slot);
    }
    Listed(const Listed&) = delete;
    Listed& operator=(const Listed&) = delete;
    std::vector<Dialog*>& loops;
    std::size_t slot;
  } listed(WindowManager::Instance().modalLoops_, this);
  // The program's close ends the loop, and the quit stays queued for the outer message loop: a dialog
  // that waited for its own answer would keep the program from ever closing.
  const auto over = [this] {
    if (result_ == 0 && (IsEnded() || WindowManager::IsClosing())) result_ = ResultCancel;
    return result_ != 0 || !created_;
  };
  while (!over()) {
    if (FrameUpdateFunctor* frame = WindowManager::Instance().GetFrameUpdate()) (*frame)();
    if (over()) break;
    OnIdle();
  }
  return result_;
}

void Dialog::AdjustPosition() {
  Rect rect = GetRect();
  const std::int32_t width = rect.Width();
  const std::int32_t height = rect.Height();
  const render::Renderer* renderer = render::GetRenderer();
  const render::Viewport viewport = renderer != nullptr ? renderer->GetViewport() : render::Viewport{};
  const auto moveTo = [&](std::int32_t left, std::int32_t top) { rect = Rect{left, top, left + width, top + height}; };
  switch (GetStyle() & WindowStyle::PlacementMask) {
    case 0: {
      Window* owner = GetOwner();
      if (owner != nullptr && owner != this) owner->ClientToScreen(rect);
      break;
    }
    case WindowStyle::PlacementCenter:
      moveTo((viewport.Width - width) / 2, (viewport.Height - height) / 2);
      break;
    case WindowStyle::PlacementCenterMouse: {
      const Point& mouse = WindowManager::Instance().GetLastMousePosition();
      moveTo(mouse.x - width / 2, mouse.y - height / 2);
      break;
    }
    default:
      break;
  }
  if (renderer != nullptr) {
    if (rect.right > viewport.Width) moveTo(rect.left - (rect.right - viewport.Width), rect.top);
    if (rect.bottom > viewport.Height) moveTo(rect.left, rect.top - (rect.bottom - viewport.Height));
    if (rect.left < 0) moveTo(0, rect.top);
    if (rect.top < 0) moveTo(rect.left, 0);
  }
  SetPosition(0, rect.left, rect.top, 0);
}

bool Dialog::Create(std::int32_t resourceId) {
  auto* resource =
      dynamic_cast<DialogResource*>(ResourceManager::Instance().Find(static_cast<std::uint32_t>(resourceId)));
  if (resource == nullptr) return false;
  return CreateFromResource(*resource);
}

bool Dialog::CreateFromResource(const DialogResource& resource) {
  if (created_ || GetHandle() != 0) Destroy();
  created_ = false;
  // The texture first: a name the confined root refuses raises before anything exists.
  const render::TexturePtr texture = LoadResourceTexture(resource.textureName);
  if (!Window::Create(resource.style, resource.rectangle, ownerAtConstruction_, GetControlId())) return false;
  SetTexture(texture);
  SetTexCoords(resource.texCoords);
  try {
    for (const ControlResourcePtr& control : resource.controls) control->CreateControl(this);
  } catch (...) {
    Destroy();
    throw;
  }
  created_ = true;
  return created_;
}

namespace {

void SetCaptionColours(ButtonBase& button, const ColorSet& colours) {
  for (int state = 0; state < 5; ++state) {
    if (button.GetStateRecord(state).color.a != 0.0f) return;
  }
  for (int state = 0; state < 5; ++state) button.GetStateRecord(state).color = colours[state];
}

}  // namespace

void Dialog::TakeCaptionColours() {
  const auto* resource =
      dynamic_cast<const DialogResource*>(ResourceManager::Instance().Find(static_cast<std::uint32_t>(resourceId_)));
  if (resource == nullptr) return;
  for (const ControlResourcePtr& control : resource->controls) {
    Window* child = FindChild(control->controlId);
    if (child == nullptr) continue;
    if (const auto* button = dynamic_cast<const ButtonResource*>(control.get())) {
      if (auto* target = dynamic_cast<ButtonBase*>(child)) SetCaptionColours(*target, button->textColor);
    } else if (const auto* combo = dynamic_cast<const ComboBoxResource*>(control.get())) {
      if (auto* box = dynamic_cast<ComboBox*>(child)) SetCaptionColours(box->GetButton(), combo->button.textColor);
    }
  }
}

void Dialog::AttachControl(std::int32_t controlId, Window* control) {
  Window* child = FindChild(controlId);
  if (child == nullptr || child == control) return;
  control->Assign(child);
  ReplaceChild(controlId, control);
}

void Dialog::ReplaceChild(std::int32_t controlId, Window* window) {
  Window* child = FindChild(controlId);
  if (child == nullptr) throw common::failure(COMMON_HERE, L"Control not found (id = %d)\n") % controlId;
  WindowManager::Instance().ReplaceWindow(child, window);
  ReplaceChildEntry(child, window);
  if (child->IsAutoDelete()) delete child;
}

void Dialog::Destroy() {
  created_ = false;
  Window::Destroy();
}

void Dialog::OnInitDialog() { AttachControls(); }
void Dialog::OnOK() { result_ = ResultOk; }
void Dialog::OnCancel() { result_ = ResultCancel; }
void Dialog::OnIdle() {}
void Dialog::AttachControls() {}

void Dialog::OnCommand(const Message& message) {
  if (message.controlId == IdOk) {
    OnOK();
  } else if (message.controlId == IdCancel) {
    OnCancel();
  }
}

bool Dialog::GetTextureRect(Rect& out) const {
  const Size size = GetTextureSize(GetTexture());
  if (size.cx <= 0 || size.cy <= 0) return false;
  const TexCoords& coords = GetTexCoords();
  out.left = PixelOfHalfTexelCoord(coords.u0, size.cx);
  out.top = PixelOfHalfTexelCoord(coords.v0, size.cy);
  out.right = PixelOfHalfTexelCoord(coords.u1, size.cx);
  out.bottom = PixelOfHalfTexelCoord(coords.v1, size.cy);
  return true;
}

void Dialog::Render(float depthFactor) { RenderBackground(depthFactor); }

void Dialog::Assign(Window* other) { Window::Assign(other); }

void Dialog::OnKeyDown(const Message& message) {
  const auto* data = dynamic_cast<const DefKeyData*>(message.data.get());
  if (data == nullptr) return;
  if (data->key == input::KeyEnter) {
    OnOK();
  } else if (data->key == input::KeyEscape) {
    OnCancel();
  }
}

}  // namespace gui
