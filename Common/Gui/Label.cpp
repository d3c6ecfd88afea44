#include "Gui/Label.h"

#include "Engine/render/FontManager.h"
#include "Engine/render/Renderer.h"
#include "Gui/Button.h"

namespace gui {

GUI_BEGIN_MESSAGE_MAP(Label, Window)
  GUI_MESSAGE_ENTRY(MsgLButtonDown, 0, 0, Label, OnLButtonDown)
GUI_END_MESSAGE_MAP()

Label::Label() { SetKeyMask(0xffff); }
Label::~Label() = default;

void Label::Render(float depthFactor) {
  if (!IsVisible()) return;
  if ((GetStyle() & LabelStyle::Background) != 0) RenderBackground(depthFactor);
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) return;
  const Rect clip = ClientScreenRect();
  renderer->DrawTextClipped(
      displayText_, GetFontName(),
      math::vec3(static_cast<float>(textPosition_.x), static_cast<float>(textPosition_.y),
                 static_cast<float>(GetDepth()) * depthFactor),
      render::TextClipRect{static_cast<float>(clip.left), static_cast<float>(clip.top), static_cast<float>(clip.right),
                           static_cast<float>(clip.bottom)},
      color_.ToARGB());
}

void Label::Assign(Window* other) {
  Window::Assign(other);
  if (auto* label = dynamic_cast<Label*>(other)) {
    UpdateLayout();
    color_ = label->color_;
  }
}

void Label::OnCaptionChanged() { UpdateLayout(); }

void Label::OnMove() {
  Window::OnMove();
  UpdateLayout();
}

void Label::OnStyleChanged(std::uint32_t, std::uint32_t) { UpdateLayout(); }

void Label::OnLButtonDown(const Message&) {}

void Label::PrepareText() {
  render::Renderer* renderer = render::GetRenderer();
  if ((GetStyle() & LabelStyle::WrapText) != 0 && renderer != nullptr) {
    renderer->WrapTextSimple(displayText_, GetCaption(), GetFontName(), ClientSize().cx, L'\n');
  } else {
    displayText_ = GetCaption();
  }
}

void Label::UpdateLayout() {
  PrepareText();
  int width = 0;
  int height = 0;
  if (render::Renderer* renderer = render::GetRenderer()) {
    renderer->GetTextExtentFont(displayText_, GetFontName(), width, height);
  }
  const Size client = ClientSize();
  Point position = AlignOffset(GetStyle(), client.cx, client.cy, width, height);
  ClientToScreen(position);
  textPosition_ = position;
}

void Label::SetBackground(bool background) {
  if (background) {
    ModifyStyle(0, LabelStyle::Background);
  } else {
    ModifyStyle(LabelStyle::Background, 0);
  }
}

void Label::DrawBackground(float depthFactor) {
  if ((GetStyle() & LabelStyle::Background) != 0) RenderBackground(depthFactor);
}

Size Label::ClientSize() const {
  const Rect& offset = GetClientOffset();
  return Size{GetRect().Width() - offset.left - offset.right, GetRect().Height() - offset.top - offset.bottom};
}

Rect Label::ClientScreenRect() const {
  const Size client = ClientSize();
  return ClientRectToScreen(Rect{0, 0, client.cx, client.cy});
}

GUI_BEGIN_MESSAGE_MAP(Picture, Window)
  GUI_MESSAGE_ENTRY(MsgLButtonDown, 0, 0, Picture, OnLButtonDown)
GUI_END_MESSAGE_MAP()

void Picture::Render(float depthFactor) { RenderBackground(depthFactor); }

void Picture::OnLButtonDown(const Message&) {}

}  // namespace gui
