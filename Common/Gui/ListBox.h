#pragma once
// A vertically scrolled list of text items, each with an optional image: single or multiple selection,
// keyboard navigation with repeat, wheel scrolling, optional wrapping, variable row heights, owner-drawn
// rows, resizing to its content and two embedded scroll bars. The combo box drops its list from here.
#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/math/Color.h"
#include "Gui/ScrollBar.h"
#include "Gui/StateImage.h"
#include "Gui/Window.h"

namespace gui {

class ComboBox;

class ListBox : public Window {
 public:
  struct Style {
    enum : std::uint32_t {
      Multiselect = 0x100000,
      Sort = 0x200000,
      Horizontal = 0x400000,
      WrapItemText = 0x800000,
      ComboBoxStyle = 0x1000000,
      OwnerDraw = 0x2000000,
      VariableHeight = 0x4000000,
      AutoHideScrolls = 0x8000000,
      NoHScroll = 0x10000000,
      NoVScroll = 0x20000000,
    };
  };
  enum : std::int32_t { NotifySelChange = 14, NotifyItemClicked = 16, NotifyDoubleClicked = 18 };
  enum : std::uint32_t { ItemSelected = 0x2 };

  struct Item {
    std::int32_t image = -1;
    std::wstring text;
    std::uint32_t flags = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::wstring displayText;
    Point textOffset;
    Point imageOffset;
    std::int32_t userValue = 0;
  };

  // The double-clicked item.
  class ListBoxData : public BaseMsgData {
   public:
    explicit ListBoxData(std::int32_t i) : item(i) {}
    std::int32_t item = 0;
  };

  ListBox();
  ~ListBox() override;

  GUI_DECLARE_MESSAGE_MAP()
  void Render(float depthFactor) override;
  void Assign(Window* other) override;
  void OnMove() override;
  void OnLButtonDown(const Message& message) override;
  void OnKeyDown(const Message& message) override;
  void OnTimer(const Message& message) override;
  void OnMouseMove(const Message& message) override;
  // Items' text and images at n, highlights at n + 1, the window subtree from n + 2.
  std::int32_t UpdateDepth(std::int32_t next) override;

  virtual void ResetContent();
  virtual std::int32_t AddString(const std::wstring& text, const StateImage& image);
  virtual std::int32_t AddString(const std::wstring& text, std::int32_t image = -1);
  virtual std::int32_t InsertString(std::int32_t index, const std::wstring& text, const StateImage& image);
  virtual std::int32_t InsertString(std::int32_t index, const std::wstring& text, std::int32_t image = -1);
  virtual void DeleteString(const std::wstring& text);
  virtual bool IsEmpty() const { return items_.empty(); }
  virtual void SetItemData(std::int32_t index, std::int32_t value);
  // The first item equal under the locale's collation becomes current; its index or -1.
  virtual std::int32_t SelectString(const std::wstring& text);
  virtual std::int32_t GetCount() const { return static_cast<std::int32_t>(items_.size()); }
  // Owner-drawn lists measure and draw their rows themselves.
  virtual void MeasureItem(std::int32_t& width, std::int32_t& height, std::int32_t index, std::int32_t available,
                           std::int32_t interval, std::int32_t margin);
  virtual void DrawItem(std::int32_t index, float depthFactor, const Rect& row, const Rect& clip, bool selected,
                        bool current);
  virtual void OnLButtonUp(const Message& message);
  virtual void OnKeyUp(const Message& message);
  virtual void OnMouseWheel(const Message& message);
  virtual void OnScroll(const Message& message);
  virtual void OnLButtonDblClk(const Message& message);

  void DeleteItem(std::int32_t position);
  std::int32_t GetItemData(std::int32_t index) const;
  std::wstring GetItemText(std::int32_t index) const;
  std::wstring GetCurSelText() const { return GetItemText(current_); }
  void SetCurSel(std::int32_t index);
  std::int32_t GetCurSel() const { return current_; }
  void SetColors(const math::color4& text, const math::color4& selection, const math::color4& focus,
                 const math::color4& selectText);
  const math::color4& GetTextColor() const { return textColor_; }
  const math::color4& GetSelectionColor() const { return selectionColor_; }
  const math::color4& GetFocusColor() const { return focusColor_; }
  const math::color4& GetSelectTextColor() const { return selectTextColor_; }
  std::int32_t GetMargin() const { return margin_; }  // For tests.
  void SetVariableHeight(bool on);
  void SetWrapItemText(bool on);
  void EnsureVisible(std::int32_t index);
  // The highest top item that still shows the item (-1: the last) at the bottom.
  std::int32_t MaxTop(std::int32_t index) const;
  std::int32_t ItemAtPoint(const Point& client) const;
  // The bars sit outside the client area: the vertical one right of it, the horizontal one below.
  void PlaceScrollBars();
  // Layout, automatic size, scroll bars and the visible run again.
  void Relayout();

  void SetMaxSize(const Size& size) { maxSize_ = size; }
  const Size& GetMaxSize() const { return maxSize_; }
  void SetItemInterval(std::int32_t interval) { itemInterval_ = interval; }
  std::int32_t GetItemInterval() const { return itemInterval_; }  // For tests.
  const std::vector<Item>& GetItems() const { return items_; }
  std::vector<StateImage>& GetImages() { return images_; }
  std::int32_t GetTopItem() const { return top_; }  // For tests.
  std::int32_t GetEndVisible() const { return end_; }
  std::int32_t GetAnchor() const { return anchor_; }
  const Size& GetContentSize() const { return content_; }  // For tests.
  ScrollBar& GetVScroll() { return vScroll_; }
  ScrollBar& GetHScroll() { return hScroll_; }
  bool IsItemSelected(std::int32_t index) const;  // For tests.
  std::int32_t GetKeyTimer() const { return keyTimer_; }  // For tests.

 protected:
  bool HasStyle(std::uint32_t bits) const { return (GetStyle() & bits) != 0; }
  Size ClientSize() const;
  std::int32_t OffsetOf(std::int32_t index) const;
  // The top item from the vertical bar's pixel position.
  std::int32_t IndexAtOffset(std::int32_t offset) const;
  void SyncVScroll();
  void ReleaseListCapture();

 private:
  void LayoutItems();
  void MeasureText(Item& item, std::int32_t available, std::int32_t imageWidth);
  void AutoSize();
  void UpdateScrollBars();
  void UpdateVisibleEnd();
  void ClearSelection();
  void SelectRange(std::int32_t from, std::int32_t to);
  std::int32_t InsertItem(std::int32_t index, Item item);
  void HandleKey(std::int32_t key, std::uint32_t flags, bool repeat);
  void StopKeyTimer();

  std::vector<StateImage> images_;
  ScrollBar vScroll_;
  ScrollBar hScroll_;
  std::vector<Item> items_;
  std::int32_t current_ = -1;
  std::int32_t anchor_ = 0;
  bool mouseMoved_ = false;
  std::int32_t keyTimer_ = 0;
  float keyInterval_ = 0.2f;
  std::int32_t lastKey_ = 0;
  std::uint32_t lastKeyFlags_ = 0;
  Size maxSize_;
  Size content_;
  std::int32_t top_ = 0;
  std::int32_t end_ = 0;
  math::color4 textColor_{0.0f, 0.0f, 0.0f, 1.0f};
  math::color4 selectionColor_{0.0f, 0.0f, 0.6f, 1.0f};
  math::color4 focusColor_{1.0f, 1.0f, 0.0f, 1.0f};
  math::color4 selectTextColor_{1.0f, 1.0f, 1.0f, 1.0f};
  std::int32_t itemInterval_ = 2;
  std::int32_t margin_ = 2;
  std::int32_t itemDepth_ = 0;
  std::int32_t highlightDepth_ = 0;
};

// The list a combo box drops: it hides itself when it loses the activation and tells its combo box of
// the release over it.
class ComboListBox : public ListBox {
 public:
  GUI_DECLARE_MESSAGE_MAP()
  void OnActivate() override;
  void OnDeactivate() override;
  void OnLButtonUp(const Message& message) override;

  void SetComboBox(ComboBox* combo) { combo_ = combo; }
  ComboBox* GetComboBox() const { return combo_; }

 private:
  ComboBox* combo_ = nullptr;
};

}  // namespace gui
