#pragma once
// The objectives tab's two text controls: the list of the player's mission objectives, each row its
// name, a status line and its short text in colours that tell the objective's state; and the
// description that shows the chosen objective's full text, scrolled a page at a time, and goes back to
// the list when clicked.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GameComponents/ObjectManager/MissionObjective.h"
#include "Gui/Label.h"
#include "Gui/ListBox.h"
#include "Gui/TextLayout.h"


class ObjectiveListBox : public gui::ListBox {
 public:
  static constexpr std::int32_t TitleLines = 10;
  static constexpr std::int32_t ItemIntervalValue = 5;

  struct ItemRecord {
    gui::Point titlePosition;
    std::wstring title;
    gui::Point statusPosition;
    gui::Point briefPosition;
    gui::TextLayout brief;
    scripts::MissionObjectivePtr objective;
  };

  ~ObjectiveListBox() override;
  // The title font from the first scroll bar's font and the status font from the second one's, as
  // the resource gives them; rows 5 pixels apart.
  void Assign(gui::Window* other) override;
  void ResetContent() override;
  void MeasureItem(std::int32_t& width, std::int32_t& height, std::int32_t index, std::int32_t available,
                   std::int32_t interval, std::int32_t margin) override;
  void DrawItem(std::int32_t index, float depthFactor, const gui::Rect& row, const gui::Rect& clip, bool selected,
                bool current) override;

  std::int32_t AddObjective(const scripts::MissionObjectivePtr& objective);

  // The state's name in the status line ("Active", "Disabled", "Completed", "Failed"); empty outside.
  static const wchar_t* StateName(std::int32_t state);
  // The title and brief-text colours (ARGB) of the state, from the list's colour settings.
  std::pair<std::uint32_t, std::uint32_t> StateColours(std::int32_t state) const;

  const std::vector<ItemRecord>& GetRecords() const { return records_; }
  const std::wstring& GetTitleFont() const { return titleFont_; }  // For tests.
  const std::wstring& GetStatusFont() const { return statusFont_; }  // For tests.
  // For tests.
  void SetFonts(const std::wstring& title, const std::wstring& status) {
    titleFont_ = title;
    statusFont_ = status;
  }

 private:
  std::wstring titleFont_;
  std::wstring statusFont_;
  std::vector<ItemRecord> records_;
};

class ObjectiveDescription : public gui::MultiStringLabel {
 public:
  GUI_DECLARE_MESSAGE_MAP()
  void Render(float depthFactor) override;
  void Assign(gui::Window* other) override;
  // The map shows the list again.
  void OnLButtonDown(const gui::Message& message) override;
  void UpdateLayout() override;
  std::int32_t GetScrollRange() const override;

  // What a click on the description does: the map shows the list again.
  void SetOnClick(std::function<void()> onClick) { onClick_ = std::move(onClick); }
  const gui::TextLayout& GetLayout() const { return layout_; }  // For tests.

 private:
  gui::TextLayout layout_;
  std::function<void()> onClick_;
};
