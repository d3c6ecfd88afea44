#pragma once
// A single-line text field for identifiers such as profile names: letters and digits only, a caret with
// mouse and Shift selection, select-all, Backspace and Delete with key repeat, a blinking caret, a long
// text scrolled sideways, a length limit and a read-only mode. The combo box adds a drop-down list and
// its button; in the "DropDownList" style the text can only be picked from the list.
#include <cstdint>
#include <string>

#include "Foundation/math/Color.h"
#include "Gui/Button.h"
#include "Gui/ListBox.h"
#include "Gui/Window.h"

namespace gui {

class EditBox : public Window {
 public:
  enum : std::uint32_t { StyleBlinkCaret = 0x100000, StyleReadOnly = 0x200000 };
  enum : std::int32_t { NotifyEnter = 7, NotifyChanged = 8, MaxLength = 20 };

  EditBox();
  ~EditBox() override;

  GUI_DECLARE_MESSAGE_MAP()
  void Render(float depthFactor) override;
  void Assign(Window* other) override;
  void OnKillFocus() override;
  void OnSetFocus() override;
  void OnLButtonDown(const Message& message) override;
  void OnKeyDown(const Message& message) override;
  void OnTimer(const Message& message) override;
  void OnMouseMove(const Message& message) override;
  virtual void OnLButtonUp(const Message& message);
  virtual void OnKeyUp(const Message& message);
  virtual void OnChar(const Message& message);

  // The caret colour takes the text colour; then Reset with an empty text.
  void SetColors(const math::color4& text, const math::color4& selectedText, const math::color4& selection);
  // Text area, edit font and the length limit set up; the text cut to the limit, caret at its end.
  void Reset(const std::wstring& text);
  void SetText(const std::wstring& text, bool selectAll);
  const std::wstring& GetText() const { return text_; }
  // Clamped into the text; scrolls so that the caret stays visible.
  void SetCaret(std::int32_t index);
  std::int32_t GetCaret() const { return caret_; }  // For tests.
  std::int32_t GetAnchor() const { return anchor_; }
  std::int32_t GetFirstVisible() const { return firstVisible_; }  // For tests.
  bool HasSelection() const { return caret_ != anchor_; }
  bool IsCaretShown() const { return caretShown_; }  // For tests.
  void SetTexCoords(const Rect& pixels);
  bool IsReadOnly() const { return (GetStyle() & StyleReadOnly) != 0; }
  std::int32_t GetBlinkTimer() const { return blinkTimer_; }  // For tests.
  std::int32_t GetRepeatTimer() const { return repeatTimer_; }  // For tests.
  // The character boundary nearest to the pixel x from the text's start.
  std::int32_t CharAtX(std::int32_t x) const;

 protected:
  std::int32_t PrefixWidth(std::int32_t count) const;
  void StartBlink();
  void StopBlink();
  void StartKeyRepeat();
  void StopKeyRepeat();
  void Backspace();
  void Delete();
  void RemoveSelection();
  // The character boundary under a screen point.
  std::int32_t BoundaryAt(const Message& message) const;
  void HandleEditKey(std::int32_t key, std::uint32_t flags);
  void ReplaceText(const std::wstring& text);

  math::color4 textColor_;
  math::color4 selTextColor_;
  math::color4 selBkColor_;
  math::color4 caretColor_;
  std::wstring text_;
  std::int32_t maxLength_ = 0;
  std::wstring editFont_;
  Rect textArea_;
  std::int32_t caret_ = 0;
  bool caretShown_ = false;
  bool selecting_ = false;
  std::int32_t anchor_ = 0;
  std::int32_t firstVisible_ = 0;
  float blinkInterval_ = 0.2f;
  std::int32_t blinkTimer_ = 0;
  std::int32_t repeatTimer_ = 0;
  TexCoords boxCoords_;
  std::int32_t lastKey_ = 0;
  std::uint32_t lastKeyFlags_ = 0;
};

class ComboBox : public EditBox {
 public:
  enum : std::uint32_t { StyleDropDown = 0x400000, StyleDropDownList = 0x800000 };
  enum : std::int32_t { ButtonId = 4, ListId = 6, NotifyListReleased = 15, NotifyListCancel = 9 };

  ComboBox();
  ~ComboBox() override;

  GUI_DECLARE_MESSAGE_MAP()
  void Assign(Window* other) override;
  void OnSetFocus() override;
  void OnDestroy() override;
  void OnLButtonDown(const Message& message) override;
  void OnKeyDown(const Message& message) override;
  virtual void OnDropButtonChanged(const Message& message);
  virtual void OnListPick(const Message& message);
  virtual void OnDropButtonReleased(const Message& message);
  virtual void OnListCancel(const Message& message);

  std::int32_t AddString(const std::wstring& text);
  void DeleteString(const std::wstring& text);
  void SelectString(const std::wstring& text);
  // The full text of the item last picked from the list or selected, while the box still shows it
  // (the box keeps only the first 20 characters of a longer one); otherwise the box's text. What a
  // screen acts on when it means the chosen item, never a cut name that may be another item's.
  std::wstring GetChosenText() const;
  // The button at the right of the box, the list at its bottom-left corner on the screen.
  void PlaceChildren();
  void CloseDropDown();

  ComboListBox& GetList() { return list_; }
  FixedButton& GetButton() { return button_; }

 private:
  ComboListBox list_;
  FixedButton button_;
  std::wstring chosen_;
};

}  // namespace gui
