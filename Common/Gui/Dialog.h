#pragma once
// A dialog: a top-level window whose layout comes from a dialog resource and that runs modally or
// modelessly until a result code ends it (OK, Cancel, or a code of its own). Screens derive from it
// and attach their typed controls in AttachControls. ENTER means OK and ESCAPE Cancel, as do the
// Command messages from the controls with the ids IdOk and IdCancel.
//
// For now a dialog is created through Window::Create; building it from its resource, placing it and
// the modal loop come with the GUI resources.
#include <cstdint>

#include "Gui/Window.h"

namespace gui {

class Dialog : public Window {
 public:
  // The parent becomes the owner at construction; the key mask takes ENTER, ESCAPE and TAB.
  explicit Dialog(Window* parent = nullptr);
  Dialog(std::int32_t resourceId, Window* parent);

  // ---- virtual operations after the window's, in slot order

  // Modeless run: a created dialog loses Modal, runs OnInitDialog and is shown (so activated and
  // raised). Nothing for a dialog that is not created.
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

  // ---- state

  bool IsCreated() const { return created_; }
  Window* GetOwnerAtConstruction() const { return ownerAtConstruction_; }
  // 0 while running; any other code ends the run.
  std::uint32_t GetResult() const { return result_; }
  void SetResult(std::uint32_t result) { result_ = result; }
  std::int32_t GetResourceId() const { return resourceId_; }

 protected:
  // Whether the dialog exists (set by building it; a run creates a dialog that does not).
  void SetCreated(bool created) { created_ = created; }

 private:
  bool created_ = false;
  Window* ownerAtConstruction_ = nullptr;
  std::uint32_t result_ = 0;
  std::int32_t resourceId_ = 0;
};

}  // namespace gui
