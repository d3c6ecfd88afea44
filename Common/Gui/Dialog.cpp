#include "Gui/Dialog.h"

#include "Gui/KeyCodes.h"
#include "Gui/TextureMath.h"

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

void Dialog::Show() {
  if (!created_) return;
  ModifyStyle(WindowStyle::Modal, 0);
  OnInitDialog();
  ShowWindow(2);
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
  if (data->key == KeyEnter) {
    OnOK();
  } else if (data->key == KeyEscape) {
    OnCancel();
  }
}

}  // namespace gui
