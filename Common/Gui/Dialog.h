#pragma once
// A dialog: a top-level window whose layout comes from a dialog resource and that runs modally or
// modelessly until a result code ends it (OK, Cancel, or a code of its own). Screens derive from it
// and attach their typed controls in AttachControls. ENTER means OK and ESCAPE Cancel, as do the
// Command messages from the controls with the ids IdOk and IdCancel.
//
// A modal run does not pump messages of its own: each turn runs one whole application frame through
// the window manager's frame functor, so the game stays alive behind the dialog. Windows can be
// destroyed during those frames; the run touches the focus window and the window it re-activates
// afterwards only when they still exist.
#include <cstdint>

#include "Gui/Window.h"

namespace gui {

class DialogResource;

class Dialog : public Window {
 public:
  // The parent becomes the owner at construction; the key mask takes ENTER, ESCAPE and TAB.
  explicit Dialog(Window* parent = nullptr);
  Dialog(std::int32_t resourceId, Window* parent);

  // ---- virtual operations after the window's, in slot order

  // Modeless run: the dialog is created from its resource unless it exists (nothing happens when
  // that fails), loses Modal, is placed, runs OnInitDialog and is shown (so activated and raised). It
  // stays until its owner destroys it.
  virtual void Show();
  // Runs AttachControls.
  virtual void OnInitDialog();
  // Result ResultOk.
  virtual void OnOK();
  // Result ResultCancel.
  virtual void OnCancel();
  // Once per frame of a modal loop.
  virtual void OnIdle();
  // Screens take over the resource-made controls with their typed ones here.
  virtual void AttachControls();
  // The OK and Cancel commands.
  virtual void OnCommand(const Message& message);

  // ---- the window's operations it overrides

  GUI_DECLARE_MESSAGE_MAP()
  // The pixel rectangle of the texture coordinates; false without a texture implementation or for a
  // texture of zero width or height.
  bool GetTextureRect(Rect& out) const override;
  // The background only.
  void Render(float depthFactor) override;
  void Assign(Window* other) override;
  // ENTER: OnOK; ESCAPE: OnCancel.
  void OnKeyDown(const Message& message) override;

  // ---- runs

  // Modal run: creates the dialog from its resource unless it exists (-1 when that fails, nothing
  // changed), makes it Modal, places it, runs OnInitDialog, shows it and runs frames until a result
  // is set; then hides it, gives the focus back (or re-activates the active window of before, else
  // the owner) and destroys it. Returns the result. A dialog that is ended or whose owner is, or one
  // asked for while the program closes (WindowManager::IsClosing), is not made: ResultCancel at once.
  std::uint32_t DoModal();
  // Frames (the manager's frame functor, when there is one) and OnIdle until a result is set, or
  // until the dialog is destroyed meanwhile; the program's close, or the dialog's end (it or a window
  // it belongs to ended), ends it with ResultCancel. From its start the mouse is the dialog's
  // (TakeMouse), and the loop is listed with the manager (WindowManager::GetModalLoops) while it
  // runs.
  std::uint32_t RunModalLoop();
  // Moves the rectangle by the placement bits of the style (Client: from the owner's client
  // coordinates; Center: the screen's centre; CenterMouse: around the last mouse position;
  // AbsAlign: unchanged), then into the screen (the viewport), keeping size and z-order.
  void AdjustPosition();

  // ---- building from resources

  using Window::Create;
  // From the dialog resource of the id; false when the id names none.
  bool Create(std::int32_t resourceId);
  // Takes an existing dialog down, then builds the window (the owner at construction as parent), its
  // texture and texture coordinates, and one control per control resource. A texture name the
  // confined root refuses raises, with nothing left created.
  bool CreateFromResource(const DialogResource& resource);
  // The typed control takes the place of the child with the id (Assign, then ReplaceChild); nothing
  // when no child has the id or the child already is the typed control.
  void AttachControl(std::int32_t controlId, Window* control);
  // The child with the id is replaced by the window everywhere (the manager's records, the child
  // list) and deleted when it is auto-delete. Raises common::failure "Control not found (id = N)"
  // when no child has the id.
  void ReplaceChild(std::int32_t controlId, Window* window);
  // Also marks the dialog as not created.
  void Destroy() override;
  // The buttons' caption colours from the dialog's resource ("TextColor" of each button resource, the
  // drop-down button's of a combo box): building a control leaves them transparent, so a screen that
  // shows captions takes them here once its controls are attached. A button whose colours the screen
  // set already keeps them.
  void TakeCaptionColours();

  // ---- state

  bool IsCreated() const { return created_; }
  Window* GetOwnerAtConstruction() const { return ownerAtConstruction_; }  // For tests.
  // 0 while running; any other code ends the run.
  std::uint32_t GetResult() const { return result_; }
  void SetResult(std::uint32_t result) { result_ = result; }
  std::int32_t GetResourceId() const { return resourceId_; }

 protected:
  // Whether the dialog exists (set by building it; a run creates a dialog that does not).
  void SetCreated(bool created) { created_ = created; }

 private:
  // ShowWindow (2) once the controls are attached: the dialog is visible, active and raised.
  void ShowInitialised();
  // A window outside the dialog that holds the capture (a drag under way as the dialog came) loses it,
  // and the window under the cursor is found again inside the dialog: the window the cursor rested on
  // stops taking the mouse as its own (its own bindings too) before the cursor moves, and the
  // dialog's control under the cursor shows it.
  void TakeMouse();

  bool created_ = false;
  Window* ownerAtConstruction_ = nullptr;
  std::uint32_t result_ = 0;
  std::int32_t resourceId_ = 0;
};

}  // namespace gui
