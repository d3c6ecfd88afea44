#pragma once
// The windows of the GUI. Every screen, panel and control is a Window in one tree inside the game's
// single OS window: a rectangle with a parent, children, a style word, a texture and a message map.
// A window exists for the window manager from Create to Destroy; in between it is linked to its
// parent, holds a handle, and can be shown, focused, captured and moved.
//
// Ownership: a window object belongs to whoever created it. Destroy destroys the children too, but
// deletes an object only when its auto-delete flag is set (controls made from resources); the
// destructor never touches the children, only takes along the timers a window never destroyed still
// has. A window must be destroyed before its object is deleted.
// A window that is done with is ended through the window manager (WindowManager::EndWindow) rather
// than destroyed where it is: out of sight and input at once, destroyed only where no call of its own
// can be on the stack.
//
// Texture coordinates follow the texture's size; a texture without a back-end implementation reads
// as 0 x 0, and an axis of size 0 gives 0 for every coordinate, inset and size along it.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/render/RenderFwd.h"
#include "Gui/GuiTypes.h"
#include "Gui/Message.h"
#include "Gui/MessageMap.h"
#include "Input/GameAction.h"

// The network's order record; windows only pass it on.
struct NetCommand;

namespace gui {

class WindowManager;

// The style word. The bits from 0x10000 up mean different things by class: the placement of a dialog,
// the alignment of a control, and each control's own bits.
struct WindowStyle {
  enum : std::uint32_t {
    Child = 0x1,             // inside the parent's client area and child list; never top-level
    Overlapped = 0x2,        // a top-level kind
    Popup = 0x4,             // a top-level kind; a window turned loose from its parent
    TopMost = 0x8,           // in front of every other top-level window
    Visible = 0x10,          // drawn and hit-tested
    Disabled = 0x20,         // no mouse or keyboard delivery
    TabStop = 0x40,          // kept, not read
    Caption = 0x80,          // kept, not read
    Modal = 0x100,           // a dialog running modally; the mouse is confined to it
    Transparent = 0x200,     // hit-tested through the hit mask, drawn after the opaque windows
    NoParentNotify = 0x400,  // unhandled messages stop here instead of going on to the parent
    NoResize = 0x800,        // background drawn as one image
    VerticalResize = 0x1000,
    HorizontalResize = 0x2000,
    FullResize = 0x4000,
    PlacementMask = 0x30000,  // dialogs: Client 0, Center, CenterMouse, AbsAlign
    PlacementCenter = 0x10000,
    PlacementCenterMouse = 0x20000,
    PlacementAbsAlign = 0x30000,
    AlignLeft = 0x10000,  // controls: neither Left nor Right centres horizontally
    AlignRight = 0x20000,
    AlignTop = 0x40000,  // controls: neither Top nor Bottom centres vertically
    AlignBottom = 0x80000,
  };
};

// SetWindowPos flags.
struct WindowPos {
  enum : std::uint32_t {
    ZOrderMask = 0x07,  // any of these raises the window within its band
    KeepPosition = 0x08,
    KeepSize = 0x10,
  };
};

// FindWindowAt flags.
struct FindFlags {
  enum : std::uint32_t {
    IncludeDisabled = 0x1,
    IncludeHidden = 0x2,
  };
};

// What Create takes. The rectangle is in the parent's client coordinates (a top-level window's in
// screen coordinates).
struct CreateParams {
  std::uint32_t style = WindowStyle::Child;
  Rect rect;
  Window* parent = nullptr;
  std::int32_t controlId = 0;
};

// Texture coordinates of the window image, u0, v0 (left, top) to u1, v1 (right, bottom).
struct TexCoords {
  float u0 = 0.0f;
  float v0 = 0.0f;
  float u1 = 0.0f;
  float v1 = 0.0f;
};

// Which parts of the texture rectangle are opaque, per cell of 2 x 2 texture pixels; stored column by
// column (index = column * rows + row), 1 opaque, 0 transparent. Empty: every point hits.
struct HitMask {
  std::vector<std::uint8_t> cells;
  std::int32_t columns = 0;
  std::int32_t rows = 0;

  bool Empty() const { return cells.empty(); }
};

class WindowBase {
 public:
  virtual ~WindowBase() = default;
  // The class's map; the chain of every class ends at this one, which is empty.
  virtual const MessageMap* GetMessageMap() const;

  static const MessageMap ClassMessageMap;
  static const MessageMapEntry ClassMessageEntries[];
};

class Window : public WindowBase {
 public:
  Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // ---- virtual operations, in slot order

  ~Window() override;
  GUI_DECLARE_MESSAGE_MAP()
  // Kills the timers, destroys the children (the first until none is left), OnDestroy, hides, leaves
  // the manager (active window, top-level list, focus, mouse-over and capture records, queued
  // messages that name it, handle) and the parent's children; last deletes the object when it is
  // auto-delete.
  virtual void Destroy();
  // A Child window takes the focus and its parent chain becomes active; a top-level window is
  // activated instead (and the focus record is cleared). The window that had the focus gets
  // OnKillFocus.
  virtual void SetFocus();
  // The image's pixel rectangle inside the texture; false when the class has none.
  virtual bool GetTextureRect(Rect& out) const;
  // A debug frame through the draw buffers: grey fill, outline by state (mouse-over, active chain,
  // focus, other).
  virtual void Render(float depthFactor);
  // Inside the screen rectangle, edges included; a Transparent window also asks its hit mask.
  virtual bool HitTest(const Point& point) const;
  virtual bool HitTestMask(const Point& point) const;
  // Takes over another window's place and looks (a typed control replacing a resource-made one): see
  // the source. With none only the rectangles and insets are recomputed.
  virtual void Assign(Window* other);
  // The localisation text of the tool-tip id.
  virtual std::wstring GetToolTipText() const;
  // May change the parameters; false stops creation. A Child window loses TopMost.
  virtual bool PreCreate(CreateParams& params);
  // False drops the window from the manager again.
  virtual bool OnCreate();
  virtual void OnEnable(bool enabled);
  virtual void OnKillFocus();
  virtual void OnSetFocus();
  virtual void OnCaptureLost();
  virtual void OnShow(bool visible);
  virtual void OnCaptionChanged();
  virtual void OnMouseHover(bool entered);
  // Rebuilds the hit mask.
  virtual void OnMove();
  virtual void OnActivate();
  virtual void OnDeactivate();
  virtual void OnStyleChanged(std::uint32_t oldStyle, std::uint32_t newStyle);
  // Drops the texture.
  virtual void OnDestroy();
  // Transparent windows with a texture rectangle: the mask of the texture's opaque cells.
  virtual void UpdateHitMask();
  // The frame's input actions, before the manager turns them into messages; a window may take
  // actions out of the list.
  virtual void ProcessInput(input::GameActions& actions);
  // A network or replayed order, given to the active top-level window.
  virtual void ExecuteNetCommand(const NetCommand& command);
  // True: the keyboard message is handled before the key masks and the children see it.
  virtual bool PreTranslateMessage(const Message& message);
  // Focus, then the manager renumbers the depths.
  virtual void OnLButtonDown(const Message& message);
  // As OnLButtonDown, then sends itself ContextMenu at the message's point.
  virtual void OnRButtonDown(const Message& message);
  virtual void OnKeyDown(const Message& message);
  virtual void OnTimer(const Message& message);
  virtual void OnMouseMove(const Message& message);
  // Numbers the active child's tree, the other children's in list order, then the window itself with
  // the running number; returns the next free number.
  virtual std::int32_t UpdateDepth(std::int32_t next);

  // ---- creation and the tree

  // Always true once PreCreate agreed (also when OnCreate refused and the window was dropped again).
  bool Create(const CreateParams& params);
  bool Create(std::uint32_t style, const Rect& rect, Window* parent, std::int32_t controlId);

  // The owner when set; else the window itself when it is top-level or has no parent; else the
  // parent's owner.
  Window* GetOwner();
  Window* GetParent() const { return parent_; }
  void SetParent(Window* parent, std::int32_t controlId);
  void AddChild(Window* child);
  void RemoveChild(Window* child);
  Window* FindChild(std::int32_t controlId) const;
  void DestroyChildren();
  const std::vector<Window*>& GetChildren() const { return children_; }
  Window* GetActiveChild() const { return activeChild_; }  // For tests.
  void SetActiveChild(Window* child);
  void ActivateParentChain();
  // The manager's active window, or the parent's active child of an active parent.
  bool IsActive() const;
  // A Child window turns into a top-level Popup: it leaves its parent's children (keeping the parent,
  // so its notifications still bubble there) and joins the top-level list.
  void DetachToPopup();

  // ---- state

  void SetVisible(bool visible);
  // 2 shows, anything else hides.
  void ShowWindow(int command);
  bool IsVisible() const { return (style_ & WindowStyle::Visible) != 0; }
  bool IsEnabled() const { return (style_ & WindowStyle::Disabled) == 0; }
  bool IsChild() const { return (style_ & WindowStyle::Child) != 0; }
  bool IsTopLevel() const { return !IsChild(); }
  // The window, or a window it sits in or belongs to (its parents and owners), was ended
  // (WindowManager::EndWindow): it is never listed, shown to the mouse or keyboard, focused, captured
  // or run modally again; it waits to be destroyed.
  bool IsEnded() const;
  // Sets or clears Disabled; OnEnable when it changed.
  void Enable(bool enable);
  std::uint32_t GetStyle() const { return style_; }
  // Removes, then adds bits; OnStyleChanged when the word changed.
  void ModifyStyle(std::uint32_t remove, std::uint32_t add);

  void SetCapture();
  // The capture window (whichever it is) loses the capture and the manager finds the mouse-over
  // window again at the last mouse position.
  static void ReleaseCapture();

  // ---- geometry

  void SetWindowPos(std::uint32_t insertAfter, std::int32_t x, std::int32_t y, std::int32_t cx, std::int32_t cy,
                    std::uint32_t flags);
  void SetPosition(std::uint32_t insertAfter, std::int32_t x, std::int32_t y, std::uint32_t flags);
  void UpdateScreenRect();
  void ClientToScreen(Rect& rect) const;
  void ClientToScreen(Point& point) const;
  Rect ClientRectToScreen(const Rect& rect) const;
  void ScreenToClient(Point& point) const;
  void ScreenToClient(Rect& rect) const;
  const Rect& GetWindowRect() const { return screenRect_; }
  const Rect& GetRect() const { return rect_; }
  const Rect& GetClientOffset() const { return clientOffset_; }
  // Recomputes the insets in texture units.
  void SetClientOffset(const Rect& offset);

  // The first window, from the given one down through the children with the smallest depth, that
  // takes the point; none when the given window is past the depth bound, hidden, disabled (unless the
  // flags include them) or missed. Hidden and disabled children are passed over.
  static Window* FindWindowAt(Window* window, const Point& point, std::uint32_t flags, std::int32_t depthBound);

  // ---- messages

  // The window's own map chain, no bubbling: true when an entry took the message.
  bool FindMessageHandler(const Message& message);
  // Delivers now: the map chain; a Broadcast then goes to the children in list order until one takes
  // it; any other message bubbles to the parent unless the window has NoParentNotify.
  bool SendMessage(const Message& message);
  // A Command {code, own control id, data} sent to the parent; nothing without a parent.
  void NotifyParent(std::int32_t code, MsgDataPtr data = nullptr);
  // Keyboard delivery: PreTranslateMessage, the key masks of the active chain, the active child,
  // then the own map chain.
  bool RouteKeyMessage(const Message& message);
  // The key mask joined with the active child's chain; 0 for a hidden or disabled window.
  std::uint32_t GetChainKeyMask() const;
  std::uint32_t GetKeyMask() const { return keyMask_; }  // For tests.
  void SetKeyMask(std::uint32_t mask) { keyMask_ = mask; }

  // ---- texture

  const render::TexturePtr& GetTexture() const { return texture_; }
  void SetTexture(const render::TexturePtr& texture);
  // Half-texel coordinates of a pixel rectangle, then the insets.
  void SetTexCoords(const Rect& pixels);
  // The same without recomputing anything else.
  void SetTexCoordsFromPixels(const Rect& pixels);
  const TexCoords& GetTexCoords() const { return texCoords_; }
  // The client offset in texture units, left, top, right, bottom.
  const TexCoords& GetClientInsets() const { return clientInsets_; }  // For tests.
  const Size& GetInnerTextureSize() const { return innerTextureSize_; }  // For tests.
  const HitMask& GetHitMask() const { return hitMask_; }  // For tests.
  float GetHitMaskScaleX() const { return hitMaskScaleX_; }  // For tests.
  float GetHitMaskScaleY() const { return hitMaskScaleY_; }  // For tests.
  // Width and height in pixels; 0 x 0 for none or a texture without a back-end implementation.
  static Size GetTextureSize(const render::TexturePtr& texture);

  // ---- plain fields

  std::uint32_t GetHandle() const { return handle_; }
  std::int32_t GetControlId() const { return controlId_; }
  std::int32_t GetDepth() const { return depth_; }
  const std::wstring& GetName() const { return name_; }
  void SetName(const std::wstring& name) { name_ = name; }
  const std::wstring& GetCaption() const { return caption_; }
  // Stores the text, then OnCaptionChanged.
  void SetCaption(const std::wstring& caption);
  const std::wstring& GetFontName() const { return fontName_; }
  void SetFontName(const std::wstring& font) { fontName_ = font; }
  std::int32_t GetToolTipId() const { return toolTipId_; }  // For tests.
  void SetToolTipId(std::int32_t id) { toolTipId_ = id; }
  bool IsAutoDelete() const { return autoDelete_; }
  void SetAutoDelete(bool autoDelete) { autoDelete_ = autoDelete; }
  const std::vector<std::int32_t>& GetTimerIds() const { return timerIds_; }  // For tests.
  // A timer posting Timer to this window every `interval` seconds (at most once per frame); returns
  // its id.
  std::int32_t SetTimer(float interval);
  // Only for an id of this window's own.
  void KillTimer(std::int32_t id);
  // A new interval, counted from now; nothing for an id that does not exist.
  void SetTimerInterval(std::int32_t id, float interval);
  // Kills every timer of the window (run by Destroy).
  void KillAllTimers();

  // The background by the resize style (NoResize: one quad; VerticalResize: top and bottom caps with
  // the middle band tiled between them; HorizontalResize and FullResize: nothing, their classes draw
  // themselves), at the window's depth times the factor.
  void RenderBackground(float depthFactor);
  // Nothing for a hidden window; else the visible opaque children in list order, the window's own
  // Render, then the visible Transparent children in reverse order: opaque geometry goes in nearest
  // first, blended geometry farthest first.
  void DrawTree(float depthFactor);

 private:
  friend class WindowManager;

  // How far up IsEnded looks through parents and owners: deeper than any screen's tree.
  static constexpr int MaxTreeDepth = 16;
  bool EndedWithin(int depth) const;
  // The client insets in texture units and the inner texture size, from the client offset, the
  // texture coordinates and the texture's size.
  void UpdateClientInsets();
  void ComputeTexCoords(const Rect& pixels);

  std::wstring name_;
  std::uint32_t handle_ = 0;
  std::int32_t controlId_ = 0;
  Window* parent_ = nullptr;
  Window* owner_ = nullptr;
  std::uint32_t style_ = WindowStyle::Child;
  std::int32_t depth_ = 0;
  std::uint32_t keyMask_ = 0;
  Rect screenRect_;
  Rect rect_;
  Rect clientOffset_;
  std::wstring caption_;
  std::vector<Window*> children_;
  Window* activeChild_ = nullptr;
  HitMask hitMask_;
  float hitMaskScaleX_ = 1.0f;
  float hitMaskScaleY_ = 1.0f;
  bool autoDelete_ = false;
  bool ended_ = false;
  std::vector<std::int32_t> timerIds_;
  render::TexturePtr texture_;
  TexCoords texCoords_;
  std::int32_t toolTipId_ = 0;
  std::wstring fontName_;
  TexCoords clientInsets_;
  Size innerTextureSize_;

 protected:
  // For classes that keep an owner of their own (dialogs).
  void SetOwner(Window* owner) { owner_ = owner; }
  // The child list entry (and the active child) naming the old window now names the new one.
  void ReplaceChildEntry(Window* oldChild, Window* newChild);
};

}  // namespace gui
