/*
 * Keeps a tree of on-screen windows: how they are created and ended, where they lie, what they
 * hit, how messages reach them and how they are drawn. A child window stores a rectangle relative
 * to its parent's client area, and UpdateScreenRect derives the screen rectangle, passes the
 * change down to the children and ends in OnMove, which rebuilds the hit mask. Mouse searches go
 * down the tree, ordinary messages climb through the parents, and keys follow the active-child
 * links. Focus, capture, mouse-over and the active window are records in the single WindowManager
 * that this code writes directly, so a change to the tree must keep them in step.
 */
#include "Gui/Window.h"

#include <algorithm>
#include <cstring>

#include "Engine/render/FontManager.h"
#include "Engine/render/Renderer.h"
#include "Engine/render/RenderTypes.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Foundation/common/Localization.h"
#include "Gui/TextureMath.h"
#include "Gui/WindowManager.h"

namespace gui {

namespace {

constexpr std::uint32_t FillColor = 0xffaaaaaau;
constexpr std::uint32_t MouseOverColor = 0xff0000ffu;
constexpr std::uint32_t ActiveColor = 0xffffffffu;
constexpr std::uint32_t FocusColor = 0xff000080u;
constexpr std::uint32_t PlainColor = 0xff808080u;

// A pixel whose alpha is below this counts as transparent for the hit mask.
constexpr std::uint32_t OpaqueAlpha = 10;

WindowManager& Manager() { return WindowManager::Instance(); }

// Frees the texels read back for the hit mask however the reading ends.
class TextureDataGuard {
 public:
  // Holds a reference, so the SurfaceData has to be declared before the guard and outlive it.
  explicit TextureDataGuard(render::SurfaceData& data) : data_(data) {}
  ~TextureDataGuard() { render::Renderer::ReleaseTextureData(data_); }
  TextureDataGuard(const TextureDataGuard&) = delete;
  TextureDataGuard& operator=(const TextureDataGuard&) = delete;

 private:
  render::SurfaceData& data_;
};

// The cell (column or row) of a point offset inside the window, with the window pixels per texture
// pixel along the axis; -1 when the point lies before the window.
std::int32_t MaskCell(std::int32_t offset, float scale) {
  if (offset < 0) return -1;
  // A mask cell covers two texels, hence the factor 2. With 2 window pixels per texel the step is
  // 4, and offset 10 gives 10 / 4 = 2.5, cell 2.
  const float step = 2.0f * scale;
  // A window of size 0 along the axis holds only its edge.
  if (!(step > 0.0f)) return offset == 0 ? 0 : -1;
  return TruncateToInt(static_cast<float>(offset) / step);
}

}  // namespace

// ---- WindowBase

const MessageMapEntry WindowBase::ClassMessageEntries[] = {{0, 0, 0, nullptr}};
// The root of the map chain: the null base ends the outer loop of FindMessageHandler, and an entry
// with a null handler ends the inner one.
const MessageMap WindowBase::ClassMessageMap{nullptr, WindowBase::ClassMessageEntries};

const MessageMap* WindowBase::GetMessageMap() const { return &ClassMessageMap; }

// ---- Window

GUI_BEGIN_MESSAGE_MAP(Window, WindowBase)
  GUI_MESSAGE_ENTRY(MsgLButtonDown, 0, 0, Window, OnLButtonDown)
  GUI_MESSAGE_ENTRY(MsgRButtonDown, 0, 0, Window, OnRButtonDown)
  GUI_MESSAGE_ENTRY(MsgMouseMove, 0, 0, Window, OnMouseMove)
  GUI_MESSAGE_ENTRY(MsgTimer, 0, 0, Window, OnTimer)
GUI_END_MESSAGE_MAP()

Window::Window() : texture_(new render::Texture()), fontName_(render::FontManager::DefaultFont) {}

Window::~Window() {
  // A window that goes with timers left (a member control its dialog never attached, so never
  // destroyed) takes them and their queued messages along: nothing fires for an object that is gone.
  if (timerIds_.empty()) return;
  WindowManager& manager = Manager();
  WindowTimers& timers = manager.GetTimers();
  for (std::int32_t id : timerIds_) {
    const auto found = timers.GetTimers().find(id);
    // A timer goes only if it still exists and still names this window as its receiver.
    if (found != timers.GetTimers().end() && found->second.window == this) timers.Remove(id);
  }
  manager.PurgeMessages(this);
}

// Takes the window out of the tree and the manager, children first. With autoDelete_ set the
// object is gone on return, so a caller must not touch it afterwards.
void Window::Destroy() {
  WindowManager& manager = Manager();
  KillAllTimers();
  // Works on the front entry instead of iterating, because a child's own Destroy normally erases
  // it from this list through RemoveChild.
  while (!children_.empty()) {
    Window* child = children_.front();
    child->Destroy();
    // A child whose Destroy left it in the list is taken out, or the loop would never end.
    if (!children_.empty() && children_.front() == child) RemoveChild(child);
  }
  OnDestroy();
  // Hiding a visible window also gives up focus, mouse-over and capture, so the manager drops
  // those while the object is still whole. OnShow(false) therefore runs after OnDestroy.
  SetVisible(false);
  manager.RemoveTopLevel(this);
  manager.ForgetWindow(this);
  manager.UnregisterWindow(this);
  if (parent_ != nullptr) parent_->RemoveChild(this);
  // Has to stay the last statement, as no member may be read after it.
  if (autoDelete_) delete this;
}

// A window counts as ended when it, or anything reached through its parents and owners, is ended.
// SetFocus and SetCapture refuse such windows.
bool Window::IsEnded() const { return EndedWithin(MaxTreeDepth); }

bool Window::EndedWithin(int depth) const {
  if (ended_) return true;
  // The depth limit ends the walk even if parent and owner links form a loop; running out counts
  // as not ended.
  if (depth == 0) return false;
  // An owner that is also the parent is skipped because that path has just been walked.
  return (parent_ != nullptr && parent_->EndedWithin(depth - 1)) ||
         (owner_ != nullptr && owner_ != parent_ && owner_ != this && owner_->EndedWithin(depth - 1));
}

void Window::SetFocus() {
  if (IsEnded()) return;
  WindowManager& manager = Manager();
  Window* previous = manager.focus_;
  if (previous == this) return;
  // A child is recorded as the focus window and told directly; a top-level window is activated
  // through the manager instead.
  if (IsChild()) {
    manager.focus_ = this;
    OnSetFocus();
  } else {
    // The old focus window is told it lost the focus, so the record follows: it names no window
    // while a top-level window holds the focus, and the old window can take the focus again later.
    manager.focus_ = nullptr;
    manager.Activate(this);
  }
  // A top-level window's parent is its owner, not a container: making the owner's chain active would
  // activate and raise the owner over the window that just took the focus.
  if (IsChild() && parent_ != nullptr) parent_->SetActiveChild(this);
  // Comes last, so the old window's handler already sees the new focus and active records.
  if (previous != nullptr) previous->OnKillFocus();
}

// Without an override that returns true, UpdateHitMask stops early and leaves the mask empty, so
// the whole rectangle takes hits.
bool Window::GetTextureRect(Rect&) const { return false; }

void Window::Render(float depthFactor) {
  WindowManager& manager = Manager();
  const float z = static_cast<float>(depth_) * depthFactor;
  std::uint32_t outline = PlainColor;
  // The first match wins: a window that is both under the mouse and active gets the mouse-over
  // colour.
  if (manager.mouseOver_ == this) {
    outline = MouseOverColor;
  } else if (IsActive()) {
    outline = ActiveColor;
  } else if (manager.focus_ == this) {
    outline = FocusColor;
  }
  BufferPool& pool = manager.GetBufferPool();
  pool.AddColorRect(screenRect_, z, FillColor);
  pool.AddColorFrame(screenRect_, z, outline);
}

bool Window::HitTest(const Point& point) const {
  // All four edges belong to the window: with left 10 and right 20, both x = 10 and x = 20 hit.
  // Two windows sharing an edge both hit on it.
  const bool inside = point.x >= screenRect_.left && point.x <= screenRect_.right && point.y >= screenRect_.top &&
                      point.y <= screenRect_.bottom;
  if (!inside) return false;
  return (style_ & WindowStyle::Transparent) == 0 || HitTestMask(point);
}

bool Window::HitTestMask(const Point& point) const {
  // An empty mask means solid, which is also what remains when the texture could not be read.
  if (hitMask_.Empty()) return true;
  const std::int32_t column = MaskCell(point.x - screenRect_.left, hitMaskScaleX_);
  const std::int32_t row = MaskCell(point.y - screenRect_.top, hitMaskScaleY_);
  // The far edges pass the rectangle test but miss here. A 200-pixel window over 100 texels has 50
  // columns and a step of 4, so offset 200 gives column 50, one past the last.
  if (column < 0 || row < 0 || column >= hitMask_.columns || row >= hitMask_.rows) return false;
  // Cells are stored column by column: with 3 rows, column 2 and row 1 are at 2 * 3 + 1 = 7.
  // UpdateHitMask writes them in the same order.
  return hitMask_.cells[static_cast<std::size_t>(column) * static_cast<std::size_t>(hitMask_.rows) +
                        static_cast<std::size_t>(row)] != 0;
}

// Lets this window take the place of another by copying its identity, geometry and look. The
// parent's child list still names the other window; ReplaceChildEntry changes that entry. A null
// argument only refreshes the derived values.
void Window::Assign(Window* other) {
  if (other != nullptr) {
    handle_ = other->handle_;
    controlId_ = other->controlId_;
    rect_ = other->rect_;
    screenRect_ = other->screenRect_;
    parent_ = other->parent_;
    clientOffset_ = other->clientOffset_;
    fontName_ = other->fontName_;
    owner_ = other->owner_;
    style_ = other->style_;
    depth_ = other->depth_;
    caption_ = other->caption_;
    texCoords_ = other->texCoords_;
    texture_ = other->texture_;
    toolTipId_ = other->toolTipId_;
    // The children change hands both ways; each side's active child goes with its children.
    children_.swap(other->children_);
    std::swap(activeChild_, other->activeChild_);
    // The back links must follow the swap, because coordinates and messages climb through parent_
    // and RemoveChild clears it only when it names the list's holder.
    for (Window* child : children_) child->parent_ = this;
    for (Window* child : other->children_) child->parent_ = other;
  }
  // Runs after the copies, since the insets come from the texture, texture coordinates and client
  // offset just taken over.
  UpdateClientInsets();
  UpdateScreenRect();
}

std::wstring Window::GetToolTipText() const { return common::Localization::Instance().GetText(toolTipId_); }

// Runs before anything is registered and may edit the parameters; returning false makes Create
// fail with nothing to undo. A child loses TopMost.
bool Window::PreCreate(CreateParams& params) {
  if ((params.style & WindowStyle::Child) != 0) params.style &= ~static_cast<std::uint32_t>(WindowStyle::TopMost);
  return true;
}

bool Window::OnCreate() { return true; }
void Window::OnEnable(bool) {}
void Window::OnKillFocus() {}
void Window::OnSetFocus() {}
void Window::OnCaptureLost() {}
void Window::OnShow(bool) {}
void Window::OnCaptionChanged() {}
void Window::OnMouseHover(bool) {}
// The mask scales depend on the size of the screen rectangle, so they are computed again after
// each geometry update. For a Transparent window with a texture rectangle this can read the
// texture back again.
void Window::OnMove() { UpdateHitMask(); }
void Window::OnActivate() {}
void Window::OnDeactivate() {}
void Window::OnStyleChanged(std::uint32_t, std::uint32_t) {}
void Window::OnDestroy() { texture_.reset(); }

void Window::UpdateHitMask() {
  // Cleared first, so each early return below leaves the window solid instead of keeping a mask
  // for an old size or texture.
  hitMask_ = HitMask();
  if ((style_ & WindowStyle::Transparent) == 0 || !texture_) return;
  Rect pixels;
  if (!GetTextureRect(pixels)) return;
  const std::int32_t width = pixels.Width();
  const std::int32_t height = pixels.Height();
  // Window pixels per texel: a window 200 wide showing 100 texels has scale 2. A side without
  // texels gets 0, which MaskCell handles apart.
  hitMaskScaleX_ = width > 0 ? static_cast<float>(screenRect_.Width()) / static_cast<float>(width) : 0.0f;
  hitMaskScaleY_ = height > 0 ? static_cast<float>(screenRect_.Height()) / static_cast<float>(height) : 0.0f;
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr || width <= 0 || height <= 0) return;

  render::SurfaceData data;
  const render::Rect region{pixels.left, pixels.top, pixels.right, pixels.bottom};
  renderer->ReadTextureData(data, texture_, &region, render::SurfaceSelector{});
  TextureDataGuard guard(data);
  // Only the texels that came back are read, whatever was asked for.
  if (data.Data == nullptr || data.BytesPerPixel != 4 || data.Width <= 0 || data.Height <= 0 ||
      data.Pitch < data.Width * 4) {
    return;
  }
  // Each cell is a block of 2 x 2 texels, and an odd last column or row is dropped: 5 texels give
  // 2 columns.
  const std::int32_t columns = std::min(width, data.Width) / 2;
  const std::int32_t rows = std::min(height, data.Height) / 2;
  const auto* bytes = static_cast<const std::uint8_t*>(data.Data);
  auto transparent = [&](std::int32_t x, std::int32_t y) {
    std::uint32_t argb = 0;
    // Copied byte by byte because the row start need not be aligned for a 32-bit read; the pitch,
    // not the width, separates the rows.
    std::memcpy(&argb, bytes + static_cast<std::size_t>(y) * static_cast<std::size_t>(data.Pitch) +
                           static_cast<std::size_t>(x) * 4u,
                sizeof argb);
    return (argb >> 24) < OpaqueAlpha;
  };

  HitMask mask;
  mask.columns = columns;
  mask.rows = rows;
  mask.cells.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
  bool anyTransparent = false;
  for (std::int32_t column = 0; column < columns; ++column) {
    for (std::int32_t row = 0; row < rows; ++row) {
      const int count = transparent(2 * column, 2 * row) + transparent(2 * column + 1, 2 * row) +
                        transparent(2 * column, 2 * row + 1) + transparent(2 * column + 1, 2 * row + 1);
      // Half the block is enough: 2 clear texels of 4 make the cell transparent, 1 leaves it
      // solid.
      const bool cellTransparent = count >= 2;
      anyTransparent = anyTransparent || cellTransparent;
      mask.cells[static_cast<std::size_t>(column) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(row)] =
          cellTransparent ? 0 : 1;
    }
  }
  // A mask without a transparent cell would hit everywhere anyway.
  if (anyTransparent) hitMask_ = std::move(mask);
}

void Window::ProcessInput(input::GameActions&) {}
void Window::ExecuteNetCommand(const NetCommand&) {}
bool Window::PreTranslateMessage(const Message&) { return false; }

void Window::OnLButtonDown(const Message&) {
  SetFocus();
  Manager().UpdateDepths();
}

void Window::OnRButtonDown(const Message& message) {
  SetFocus();
  Manager().UpdateDepths();
  // A message without data counts as a click at 0, 0.
  const std::int32_t x = message.data ? message.data->x : 0;
  const std::int32_t y = message.data ? message.data->y : 0;
  // Starts at this window and climbs to the parents until one handles it; the data names this
  // window as the one clicked.
  SendMessage(Message{MsgContextMenu, 0, 0, MsgDataPtr(new DefContextMenuData(x, y, this))});
}

void Window::OnKeyDown(const Message&) {}
void Window::OnTimer(const Message&) {}
void Window::OnMouseMove(const Message&) {}

// Numbers the subtree with the active child's branch first, then the other children in list order,
// then the window itself, so a smaller depth is nearer the front. From 0, with children A and B
// and B active: B gets 0, A 1, the window 2, and 3 is returned for the next window.
std::int32_t Window::UpdateDepth(std::int32_t next) {
  if (activeChild_ != nullptr) next = activeChild_->UpdateDepth(next);
  for (Window* child : children_) {
    if (child != activeChild_) next = child->UpdateDepth(next);
  }
  depth_ = next;
  return next + 1;
}

// ---- creation and the tree

bool Window::Create(const CreateParams& requested) {
  // PreCreate edits this copy, so the caller's parameters stay as they were.
  CreateParams params = requested;
  if (!PreCreate(params)) return false;
  WindowManager& manager = Manager();
  controlId_ = params.controlId;
  // Visible is taken last, through SetVisible, so that showing notifies and activates.
  const bool show = (params.style & WindowStyle::Visible) != 0;
  // Must be set before the parent is linked, because IsChild decides whether the window joins the
  // parent's child list.
  style_ = params.style & ~static_cast<std::uint32_t>(WindowStyle::Visible);
  manager.RegisterWindow(this);
  rect_ = params.rect;
  if (params.parent != parent_) {
    parent_ = params.parent;
    if (parent_ != nullptr) {
      // A window that is not a child keeps the parent link but is not listed among its children;
      // the owner is taken over in both cases.
      if (IsChild()) parent_->AddChild(this);
      owner_ = parent_->GetOwner();
    } else {
      owner_ = nullptr;
    }
  }
  UpdateScreenRect();
  manager.AddTopLevel(this);
  if (OnCreate()) {
    if (show) SetVisible(true);
  } else {
    manager.RemoveTopLevel(this);
    manager.UnregisterWindow(this);
  }
  return true;
}

bool Window::Create(std::uint32_t style, const Rect& rect, Window* parent, std::int32_t controlId) {
  return Create(CreateParams{style, rect, parent, controlId});
}

Window* Window::GetOwner() {
  // Otherwise climbs child links to the first window that has an owner or is no child. A button in
  // a panel of a dialog without an owner yields the dialog.
  if (owner_ != nullptr) return owner_;
  if (!IsChild() || parent_ == nullptr) return this;
  return parent_->GetOwner();
}

void Window::SetParent(Window* parent, std::int32_t controlId) {
  // RemoveChild also clears parent_, so the old link has to be dropped before the new one is set.
  if (parent_ != nullptr) parent_->RemoveChild(this);
  parent_ = parent;
  if (parent_ != nullptr) {
    if (IsChild()) parent_->AddChild(this);
    owner_ = parent_->GetOwner();
  } else {
    owner_ = nullptr;
  }
  // The window stays where it is on screen, and its own rectangle is worked out anew: screen left
  // 150 under a parent whose client area starts at 100 becomes 50.
  Rect rect = screenRect_;
  if (parent_ != nullptr && IsChild()) parent_->ScreenToClient(rect);
  rect_ = rect;
  controlId_ = controlId;
}

void Window::AddChild(Window* child) {
  // Ignores null and duplicates. It does not set the child's parent_; the callers do that
  // themselves.
  if (child == nullptr || std::find(children_.begin(), children_.end(), child) != children_.end()) return;
  children_.push_back(child);
}

void Window::RemoveChild(Window* child) {
  // The active link goes too, or keys would still be routed to a window outside the tree. The
  // child itself is only unlinked, not destroyed.
  if (activeChild_ == child) activeChild_ = nullptr;
  const auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
  if (child != nullptr && child->parent_ == this) child->parent_ = nullptr;
}

Window* Window::FindChild(std::int32_t controlId) const {
  // Searches direct children only, and the first match wins when an id is repeated.
  for (Window* child : children_) {
    if (child->controlId_ == controlId) return child;
  }
  return nullptr;
}

void Window::DestroyChildren() {
  while (!children_.empty()) {
    Window* child = children_.front();
    child->Destroy();
    if (!children_.empty() && children_.front() == child) RemoveChild(child);
  }
  activeChild_ = nullptr;
}

void Window::SetActiveChild(Window* child) {
  activeChild_ = child;
  Window* level = this;
  // Marks the path up to the nearest window that is not a child, so IsActive holds along it once
  // that window is active. A popup ends the climb, which leaves its owner's links alone.
  while (level->IsChild() && level->parent_ != nullptr) {
    level->parent_->activeChild_ = level;
    level = level->parent_;
  }
  WindowManager& manager = Manager();
  if (level != manager.active_) manager.Activate(level);
}

void Window::ActivateParentChain() {
  if (parent_ != nullptr) parent_->SetActiveChild(this);
}

bool Window::IsActive() const {
  if (Manager().active_ == this) return true;
  // Active means reachable from the manager's active window through activeChild_ links, so one
  // broken link makes the branch below it inactive.
  return parent_ != nullptr && parent_->activeChild_ == this && parent_->IsActive();
}

void Window::DetachToPopup() {
  if (!IsChild()) return;
  const std::uint32_t oldStyle = style_;
  style_ = (style_ & ~static_cast<std::uint32_t>(WindowStyle::Child)) | WindowStyle::Popup;
  OnStyleChanged(oldStyle, style_);
  // Unlinked by hand because RemoveChild would clear parent_ as well, and messages from the popup
  // still climb through it.
  if (parent_ != nullptr) {
    if (parent_->activeChild_ == this) parent_->activeChild_ = nullptr;
    auto& siblings = parent_->children_;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end()) siblings.erase(it);
  }
  Manager().AddTopLevel(this);
}

// ---- state

void Window::SetVisible(bool visible) {
  if (IsVisible() == visible) return;
  if (visible) {
    style_ |= WindowStyle::Visible;
  } else {
    style_ &= ~static_cast<std::uint32_t>(WindowStyle::Visible);
  }
  // The style is already changed here, so the handler sees the new state.
  OnShow(visible);
  WindowManager& manager = Manager();
  if (visible) {
    if (IsTopLevel()) manager.Activate(this);
    return;
  }
  // A hidden window must not keep receiving input, so each record that names it is dropped.
  if (manager.focus_ == this) {
    manager.focus_ = nullptr;
    OnKillFocus();
  }
  if (manager.mouseOver_ == this) manager.SetMouseOverWindow(nullptr);
  if (manager.capture_ == this) ReleaseCapture();
  // Only when it is this window: hiding a sibling must not cut the keyboard off the active child.
  if (parent_ != nullptr && parent_->activeChild_ == this) parent_->activeChild_ = nullptr;
}

void Window::ShowWindow(int command) { SetVisible(command == 2); }

void Window::Enable(bool enable) {
  if (IsEnabled() == enable) return;
  if (enable) {
    style_ &= ~static_cast<std::uint32_t>(WindowStyle::Disabled);
  } else {
    style_ |= WindowStyle::Disabled;
  }
  OnEnable(enable);
}

void Window::ModifyStyle(std::uint32_t remove, std::uint32_t add) {
  const std::uint32_t oldStyle = style_;
  // Removal comes first, so a bit in both arguments ends up set: style 6, remove 2, add 3 gives 7.
  // Changing Visible or Disabled this way skips OnShow and OnEnable.
  const std::uint32_t newStyle = (style_ & ~remove) | add;
  if (newStyle == oldStyle) return;
  style_ = newStyle;
  OnStyleChanged(oldStyle, newStyle);
}

void Window::SetCapture() {
  if (IsEnded()) return;
  WindowManager& manager = Manager();
  Window* previous = manager.capture_;
  if (previous != nullptr && previous != this) {
    // Cleared before the call, so the old holder sees no capture while it is told of the loss.
    manager.capture_ = nullptr;
    previous->OnCaptureLost();
  }
  manager.capture_ = this;
}

void Window::ReleaseCapture() {
  // Ends the capture of whichever window holds it, which is why SetVisible first checks that it is
  // this one.
  WindowManager& manager = Manager();
  Window* previous = manager.capture_;
  manager.capture_ = nullptr;
  if (previous != nullptr) previous->OnCaptureLost();
  // During a capture the mouse may have moved over another window, so the last position is handed
  // over for a new check.
  manager.UpdateMouseOver(manager.lastMouse_);
}

// ---- geometry

void Window::SetWindowPos(std::uint32_t, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                          std::uint32_t flags) {
  // Size first, then position, as the move keeps the width and height just set. From 10, 10, 30,
  // 30 with size 50 x 40 and position 0, 5 the result is 0, 5, 50, 45.
  if ((flags & WindowPos::KeepSize) == 0) {
    rect_.right = rect_.left + cx;
    rect_.bottom = rect_.top + cy;
  }
  if ((flags & WindowPos::KeepPosition) == 0) {
    const std::int32_t width = rect_.Width();
    const std::int32_t height = rect_.Height();
    rect_ = Rect{x, y, x + width, y + height};
  }
  UpdateScreenRect();
  if ((flags & WindowPos::ZOrderMask) != 0) {
    WindowManager& manager = Manager();
    // Only a window found in the top-level list is inserted again; for others the order flags have
    // no effect.
    if (manager.EraseTopLevel(this)) {
      manager.InsertTopLevel(this);
      manager.UpdateDepths();
    }
  }
}

void Window::SetPosition(std::uint32_t insertAfter, std::int32_t x, std::int32_t y, std::uint32_t flags) {
  // The zero sizes are ignored because KeepSize is added.
  SetWindowPos(insertAfter, x, y, 0, 0, flags | WindowPos::KeepSize);
}

void Window::UpdateScreenRect() {
  screenRect_ = rect_;
  if (IsChild() && parent_ != nullptr) {
    Point origin;
    // Taken from the parents' own rectangles, not from their screen rectangles, so the result does
    // not depend on those being current.
    parent_->ClientToScreen(origin);
    screenRect_.left += origin.x;
    screenRect_.right += origin.x;
    screenRect_.top += origin.y;
    screenRect_.bottom += origin.y;
  }
  // Goes by index and reads the size each round, so a child's OnMove that changes the list leaves
  // no dead iterator. This window's OnMove runs after its children are placed.
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateScreenRect();
  OnMove();
}

void Window::ClientToScreen(Point& point) const {
  for (const Window* level = this; level != nullptr; level = level->parent_) {
    // Sums client offset and position per level. A button at left 5 without an offset, in a dialog
    // at left 100 with offset 8, maps 0 to 5 + 100 + 8 = 113.
    point.x += level->clientOffset_.left + level->rect_.left;
    point.y += level->clientOffset_.top + level->rect_.top;
    // Leaves only after adding this level, because a window that is not a child holds its position
    // in screen coordinates.
    if (!level->IsChild()) break;
  }
}

void Window::ClientToScreen(Rect& rect) const {
  Point origin;
  ClientToScreen(origin);
  rect.left += origin.x;
  rect.right += origin.x;
  rect.top += origin.y;
  rect.bottom += origin.y;
}

Rect Window::ClientRectToScreen(const Rect& rect) const {
  Rect result = rect;
  ClientToScreen(result);
  return result;
}

void Window::ScreenToClient(Point& point) const {
  Point origin;
  ClientToScreen(origin);
  point.x -= origin.x;
  point.y -= origin.y;
}

void Window::ScreenToClient(Rect& rect) const {
  Point origin;
  ClientToScreen(origin);
  rect.left -= origin.x;
  rect.right -= origin.x;
  rect.top -= origin.y;
  rect.bottom -= origin.y;
}

void Window::SetClientOffset(const Rect& offset) {
  // The rectangle holds four margins, not corners. The children's screen rectangles take up a new
  // offset at the next UpdateScreenRect.
  clientOffset_ = offset;
  UpdateClientInsets();
}

Window* Window::FindWindowAt(Window* window, const Point& point, std::uint32_t flags, std::int32_t depthBound) {
  const bool withHidden = (flags & FindFlags::IncludeHidden) != 0;
  const bool withDisabled = (flags & FindFlags::IncludeDisabled) != 0;
  auto takes = [&](const Window* candidate) {
    return (candidate->IsVisible() || withHidden) && (candidate->IsEnabled() || withDisabled) &&
           candidate->HitTest(point);
  };
  if (window == nullptr || window->depth_ > depthBound || !takes(window)) return nullptr;
  // Descends to the deepest window that takes the point, choosing the smallest depth_ at each
  // level. A child is reached only through parents that take the point too, so the part of it
  // outside its parent is not found.
  for (;;) {
    Window* best = nullptr;
    for (Window* child : window->children_) {
      if (takes(child) && (best == nullptr || child->depth_ < best->depth_)) best = child;
    }
    if (best == nullptr) return window;
    window = best;
  }
}

// ---- messages

bool Window::FindMessageHandler(const Message& message) {
  // Goes from the most derived class's map to the base maps, so a derived entry overrides one with
  // the same id, code and control id. Just the first match runs.
  for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
    for (const MessageMapEntry* entry = map->entries; entry->handler != nullptr; ++entry) {
      if (entry->id == message.id && entry->code == message.code && entry->controlId == message.controlId) {
        entry->handler(*this, message);
        return true;
      }
    }
  }
  return false;
}

bool Window::SendMessage(const Message& message) {
  // Nothing is touched after a handler ran: it may have destroyed the window.
  Window* target = this;
  for (;;) {
    if (target->FindMessageHandler(message)) return true;
    // A broadcast goes down instead of up and stops at the first window that handles it. Popups
    // are not in the child lists, so it does not reach them through their parent.
    if (message.id == MsgBroadcast) {
      for (std::size_t i = 0; i < target->children_.size(); ++i) {
        if (target->children_[i]->SendMessage(message)) return true;
      }
      return false;
    }
    if (target->parent_ == nullptr || (target->style_ & WindowStyle::NoParentNotify) != 0) return false;
    target = target->parent_;
  }
}

void Window::NotifyParent(std::int32_t code, MsgDataPtr data) {
  if (parent_ == nullptr) return;
  // Carries this window's control id, so the parent's map can tell its controls apart. If the
  // parent has no entry, the message climbs on.
  parent_->SendMessage(Message{MsgCommand, code, controlId_, std::move(data)});
}

bool Window::RouteKeyMessage(const Message& message) {
  // Comes before the mask test, so a window can catch keys that neither it nor its active chain
  // accepts.
  if (PreTranslateMessage(message)) return true;
  if (!AcceptsKey(GetChainKeyMask(), message)) return false;
  // The deepest active window gets the key first, and each parent has its turn as the calls
  // return. That is why the last step looks for a handler only here instead of climbing with
  // SendMessage.
  if (activeChild_ != nullptr && activeChild_->RouteKeyMessage(message)) return true;
  return FindMessageHandler(message);
}

std::uint32_t Window::GetChainKeyMask() const {
  if (!IsVisible() || !IsEnabled()) return 0;
  // Joins the masks down the active chain, so a parent lets through keys only its child wants: 1
  // and 4 give 5. A hidden or disabled window cuts off the chain below it.
  return keyMask_ | (activeChild_ != nullptr ? activeChild_->GetChainKeyMask() : 0u);
}

// ---- texture

void Window::SetTexture(const render::TexturePtr& texture) { texture_ = texture; }

void Window::SetTexCoords(const Rect& pixels) {
  ComputeTexCoords(pixels);
  UpdateClientInsets();
}

// Unlike SetTexCoords, leaves the client insets and the inner texture size as they were.
void Window::SetTexCoordsFromPixels(const Rect& pixels) { ComputeTexCoords(pixels); }

void Window::ComputeTexCoords(const Rect& pixels) {
  // A texture not yet realised has size 0 x 0 and turns all four coordinates into 0, so they need
  // setting again once it has loaded.
  const Size size = GetTextureSize(texture_);
  texCoords_.u0 = HalfTexelCoord(pixels.left, size.cx);
  texCoords_.v0 = HalfTexelCoord(pixels.top, size.cy);
  texCoords_.u1 = HalfTexelCoord(pixels.right, size.cx);
  texCoords_.v1 = HalfTexelCoord(pixels.bottom, size.cy);
}

void Window::UpdateClientInsets() {
  if (!texture_) return;
  const Size size = GetTextureSize(texture_);
  clientInsets_.u0 = TexelFraction(clientOffset_.left, size.cx);
  clientInsets_.v0 = TexelFraction(clientOffset_.top, size.cy);
  clientInsets_.u1 = TexelFraction(clientOffset_.right, size.cx);
  clientInsets_.v1 = TexelFraction(clientOffset_.bottom, size.cy);
  // The texels between the margins; RenderBackground uses the height as its tile. An image 64 high
  // with margins of 8 and 8 leaves 48. Depends on texture, coordinates and client offset alike.
  innerTextureSize_.cx =
      size.cx > 0 ? TruncateToInt((texCoords_.u1 - texCoords_.u0 - clientInsets_.u0 - clientInsets_.u1) *
                                  static_cast<float>(size.cx))
                  : 0;
  innerTextureSize_.cy =
      size.cy > 0 ? TruncateToInt((texCoords_.v1 - texCoords_.v0 - clientInsets_.v0 - clientInsets_.v1) *
                                  static_cast<float>(size.cy))
                  : 0;
}

Size Window::GetTextureSize(const render::TexturePtr& texture) {
  if (!texture || !texture->GetImpl()) return Size{};
  render::TextureDesc description;
  texture->GetImpl()->GetDesc(description);
  return Size{std::max(description.Width, 0), std::max(description.Height, 0)};
}

// ---- plain fields

void Window::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  OnCaptionChanged();
}

void Window::ReplaceChildEntry(Window* oldChild, Window* newChild) {
  // Keeps the place in the list, and with it the drawing order. The parent_ links of the two
  // windows are not changed here.
  std::replace(children_.begin(), children_.end(), oldChild, newChild);
  if (activeChild_ == oldChild) activeChild_ = newChild;
}

std::int32_t Window::SetTimer(float interval) {
  const std::int32_t id = Manager().GetTimers().Add(this, interval);
  // The recorded id is what lets KillTimer, Destroy and the destructor find the timer again.
  timerIds_.push_back(id);
  return id;
}

void Window::KillTimer(std::int32_t id) {
  const auto it = std::find(timerIds_.begin(), timerIds_.end(), id);
  // An id this window did not start is ignored. The entry is replaced by the last one, so the
  // order of the ids is not kept.
  if (it == timerIds_.end()) return;
  *it = timerIds_.back();
  timerIds_.pop_back();
  Manager().GetTimers().Remove(id);
}

void Window::SetTimerInterval(std::int32_t id, float interval) { Manager().GetTimers().SetInterval(id, interval); }

void Window::KillAllTimers() {
  WindowTimers& timers = Manager().GetTimers();
  for (std::int32_t id : timerIds_) timers.Remove(id);
  timerIds_.clear();
}

void Window::RenderBackground(float depthFactor) {
  const float z = static_cast<float>(depth_) * depthFactor;
  BufferPool& pool = Manager().GetBufferPool();
  const TexCoords& uv = texCoords_;
  const std::uint32_t resize =
      style_ & (WindowStyle::NoResize | WindowStyle::VerticalResize | WindowStyle::HorizontalResize |
                WindowStyle::FullResize);
  if (resize == 0 || (resize & WindowStyle::NoResize) != 0) {
    pool.AddTexturedRect(screenRect_, z, texture_, math::vec2(uv.u0, uv.v0), math::vec2(uv.u1, uv.v1));
    return;
  }
  if ((resize & WindowStyle::VerticalResize) == 0) return;

  // Caps as high as the client offset's top and bottom, textured with the matching insets.
  const float topInset = clientInsets_.v0;
  const float bottomInset = clientInsets_.v1;
  Rect top = screenRect_;
  top.bottom = top.top + clientOffset_.top;
  Rect bottom = screenRect_;
  // Both caps keep their height in pixels at any window height; only the band between them is
  // filled by repetition.
  bottom.top = bottom.bottom - clientOffset_.bottom;
  if (top.Height() > 0) {
    pool.AddTexturedRect(top, z, texture_, math::vec2(uv.u0, uv.v0), math::vec2(uv.u1, uv.v0 + topInset));
  }
  if (bottom.Height() > 0) {
    pool.AddTexturedRect(bottom, z, texture_, math::vec2(uv.u0, uv.v1 - bottomInset), math::vec2(uv.u1, uv.v1));
  }
  // The middle band, tiled from the top down; the last tile is cut at the bottom cap.
  const float bandTop = uv.v0 + topInset;
  const float bandBottom = uv.v1 - bottomInset;
  const std::int32_t tile = innerTextureSize_.cy;
  // A tile of 0 or less would keep the loop below from moving on.
  if (tile <= 0) return;
  for (std::int32_t y = top.bottom; y < bottom.top; y += tile) {
    const std::int32_t height = std::min(tile, bottom.top - y);
    if (height < 1) break;
    // The cut tile shows a matching part of the texture instead of squeezing it. With tiles of 48
    // in a band of 100 the heights are 48, 48 and 4, and the last uses 4 / 48 of the band.
    const float v1 = bandTop + (bandBottom - bandTop) * static_cast<float>(height) / static_cast<float>(tile);
    pool.AddTexturedRect(Rect{screenRect_.left, y, screenRect_.right, y + height}, z, texture_,
                         math::vec2(uv.u0, bandTop), math::vec2(uv.u1, v1));
  }
}

void Window::DrawTree(float depthFactor) {
  if (!IsVisible()) return;
  // Windows may not change the tree while drawing, but a copy keeps a faulty one from breaking the walk.
  const std::vector<Window*> children = children_;
  // Opaque children are added before this window, so they rely on the smaller depth_ from
  // UpdateDepth to stay in front of it.
  for (Window* child : children) {
    if (child->IsVisible() && (child->style_ & WindowStyle::Transparent) == 0) child->DrawTree(depthFactor);
  }
  Render(depthFactor);
  // Transparent children come after the window, so what shows through them is already drawn. The
  // reverse order puts the first child in the list last, on top of its siblings.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if ((*it)->IsVisible() && ((*it)->style_ & WindowStyle::Transparent) != 0) (*it)->DrawTree(depthFactor);
  }
}

}  // namespace gui
