/*
 * Lays out and draws the objective rows and the scrolled full text of one objective. For the list,
 * AddObjective stores a record, MeasureItem wraps its texts and fixes their offsets within the
 * row, and DrawItem only adds the row's position to them, so a row must be measured before it is
 * drawn. The description does the same with a single layout: UpdateLayout wraps the caption and
 * sets the page size, and Render draws one page from the scroll bar's position.
 */
#include "Game/Maps/ObjectiveList.h"

#include <algorithm>

#include "Engine/render/FontManager.h"
#include "Engine/render/Renderer.h"
#include "Foundation/common/Format.h"
#include "Gui/ScrollBar.h"

namespace {

// The renderer's height of one line of the font; 0 without a renderer.
std::int32_t FontLineHeight(const std::wstring& font) {
  // An empty string is measured because only the height is wanted; without a renderer it stays 0
  // and the rows shrink to their spacing and brief text.
  render::Renderer* renderer = render::GetRenderer();
  int width = 0;
  int height = 0;
  if (renderer != nullptr) renderer->GetTextExtentFont(std::wstring(), font, width, height);
  return height;
}

// The text wrapped to the width, cut after `lines` lines.
std::wstring WrapLines(const std::wstring& text, const std::wstring& font, std::int32_t width, std::int32_t lines,
                       std::int32_t& count) {
  // Starting from the plain text means that without a renderer the text is still returned, broken
  // only at its own newlines.
  std::wstring wrapped = text;
  if (render::Renderer* renderer = render::GetRenderer()) {
    int height = 0;
    renderer->WrapText(wrapped, text, font, width, height, L'\n');
  }
  count = wrapped.empty() ? 0 : 1;
  for (std::size_t i = 0; i < wrapped.size(); ++i) {
    if (wrapped[i] != L'\n') continue;
    // The cut falls on the newline that would open one line too many: "a", "b" and "c" with a
    // limit of 2 stop at the second newline, leaving "a" and "b" and a count of 2.
    if (count == lines) {
      wrapped.resize(i);
      break;
    }
    // A newline at the very end opens no further line, so it adds no height.
    if (i + 1 < wrapped.size()) ++count;
  }
  return wrapped;
}

render::TextClipRect ClipOf(const gui::Rect& rect) {
  return render::TextClipRect{static_cast<float>(rect.left), static_cast<float>(rect.top),
                              static_cast<float>(rect.right), static_cast<float>(rect.bottom)};
}

}  // namespace

// ---- ObjectiveListBox

ObjectiveListBox::~ObjectiveListBox() = default;

void ObjectiveListBox::Assign(gui::Window* other) {
  gui::ListBox::Assign(other);
  // The two scroll bars serve as carriers of the fonts, so the base Assign has to run before their
  // names are read.
  titleFont_ = GetVScroll().GetFontName();
  statusFont_ = GetHScroll().GetFontName();
  SetItemInterval(ItemIntervalValue);
}

void ObjectiveListBox::ResetContent() {
  // The records are cleared along with the rows because the two are matched by index alone; a
  // leftover record would give its text to a new row.
  records_.clear();
  gui::ListBox::ResetContent();
}

std::int32_t ObjectiveListBox::AddObjective(const scripts::MissionObjectivePtr& objective) {
  // The record comes first: adding the row measures it at once.
  records_.emplace_back();
  records_.back().objective = objective;
  // A null objective still gets a record and an empty row, which keeps the indices in step.
  const std::int32_t index = AddString(objective ? objective->Name : std::wstring());
  SetItemData(index, -1);
  return index;
}

const wchar_t* ObjectiveListBox::StateName(std::int32_t state) {
  switch (state) {
    case scripts::MissionObjective::Active: return L"Active";
    case scripts::MissionObjective::Disabled: return L"Disabled";
    case scripts::MissionObjective::Completed: return L"Completed";
    case scripts::MissionObjective::Failed: return L"Failed";
    default: return L"";
  }
}

std::pair<std::uint32_t, std::uint32_t> ObjectiveListBox::StateColours(std::int32_t state) const {
  switch (state) {
    // Only an active objective has different colours for its title and its brief text; completed
    // and failed ones use one colour for both.
    case scripts::MissionObjective::Active: return {GetSelectTextColor().ToARGB(), GetTextColor().ToARGB()};
    case scripts::MissionObjective::Completed:
      return {GetSelectionColor().ToARGB(), GetSelectionColor().ToARGB()};
    case scripts::MissionObjective::Failed: return {GetFocusColor().ToARGB(), GetFocusColor().ToARGB()};
    default: return {0u, 0u};  // disabled (or unknown): drawn invisible
  }
}

void ObjectiveListBox::MeasureItem(std::int32_t& width, std::int32_t& height, std::int32_t index,
                                   std::int32_t available, std::int32_t interval, std::int32_t margin) {
  // These sizes are set before the index check, so a row without a record still gets a defined
  // size.
  width = available - margin;
  height = 2 * interval;
  if (index < 0 || index >= static_cast<std::int32_t>(records_.size())) return;
  ItemRecord& record = records_[static_cast<std::size_t>(index)];
  // One margin is the left offset and the other two are kept free on the right; the floor of 0
  // guards against a very narrow list.
  const std::int32_t textWidth = std::max(available - 3 * margin, 0);
  record.titlePosition = gui::Point{margin, interval};
  std::int32_t lines = 0;
  const std::wstring name = record.objective ? record.objective->Name : std::wstring();
  record.title = WrapLines(name, titleFont_, textWidth, TitleLines, lines);
  const std::int32_t title = lines * FontLineHeight(titleFont_);
  const std::int32_t status = FontLineHeight(statusFont_);
  record.statusPosition = gui::Point{margin, interval + title};
  record.brief.SetText(record.objective ? record.objective->BriefText : std::wstring(), GetFontName(), textWidth,
                       gui::TextLayout::AlignJustify);
  record.briefPosition = gui::Point{margin, interval + title + status};
  // With an interval of 5, a title of two 14-pixel lines, a 14-pixel status line and a 30-pixel
  // brief text, the status starts at 33, the brief text at 47, and the row is 10 + 28 + 14 + 30 =
  // 82 high.
  height = 2 * interval + title + status + record.brief.GetHeight();
}

void ObjectiveListBox::DrawItem(std::int32_t index, float depthFactor, const gui::Rect& row, const gui::Rect& clip,
                                bool, bool) {
  if (index < 0 || index >= static_cast<std::int32_t>(records_.size())) return;
  const ItemRecord& record = records_[static_cast<std::size_t>(index)];
  // The state is read at every draw, so the colours and the status line follow a change at once,
  // while the title and brief text stay as last measured.
  const std::int32_t state = record.objective ? record.objective->State : scripts::MissionObjective::Disabled;
  const auto colours = StateColours(state);
  const float z = static_cast<float>(GetDepth()) * depthFactor;
  if (render::Renderer* renderer = render::GetRenderer()) {
    const render::TextClipRect textClip = ClipOf(clip);
    renderer->DrawTextClipped(record.title, titleFont_,
                              math::vec3(static_cast<float>(row.left + record.titlePosition.x),
                                         static_cast<float>(row.top + record.titlePosition.y), z),
                              textClip, colours.first);
    const std::wstring status = (common::format(L"Status: %s") % StateName(state)).str();
    renderer->DrawTextClipped(status, statusFont_,
                              math::vec3(static_cast<float>(row.left + record.statusPosition.x),
                                         static_cast<float>(row.top + record.statusPosition.y), z),
                              textClip, colours.first);
  }
  // The brief text runs to the row's right and bottom edges; its own wrapping from MeasureItem
  // keeps it clear of the right margin.
  const gui::Rect brief{row.left + record.briefPosition.x, row.top + record.briefPosition.y, row.right, row.bottom};
  record.brief.Draw(colours.second, brief, z, clip, 0, -1);
}

// ---- ObjectiveDescription

GUI_BEGIN_MESSAGE_MAP(ObjectiveDescription, gui::MultiStringLabel)
  GUI_MESSAGE_ENTRY(gui::MsgLButtonDown, 0, 0, ObjectiveDescription, OnLButtonDown)
GUI_END_MESSAGE_MAP()

void ObjectiveDescription::Assign(gui::Window* other) {
  gui::Label::Assign(other);
  UpdateLayout();
}

void ObjectiveDescription::OnLButtonDown(const gui::Message&) {
  if (onClick_) onClick_();
}

void ObjectiveDescription::UpdateLayout() {
  const gui::Size client = ClientSize();
  // The wrapping depends on the client width, so the layout has to be rebuilt when the caption,
  // font or size changes.
  layout_.SetText(GetCaption(), GetFontName(), client.cx, gui::TextLayout::AlignJustify);
  const std::int32_t lineHeight = layout_.GetLineHeight();
  // A font that measures nothing fits every line on the page.
  SetLinesPerPage(lineHeight > 0 ? client.cy / lineHeight : layout_.GetLineCount());
  if (gui::ScrollBar* bar = GetScrollBar()) {
    UpdateScrollBar();
    // The scroll position counts lines of the old layout, so it goes back to the top when the text
    // is laid out again.
    bar->SetScrollPos(0);
  }
}

std::int32_t ObjectiveDescription::GetScrollRange() const {
  const std::int32_t range = layout_.GetLineCount() - GetLinesPerPage();
  return range > 0 ? range : 0;
}

void ObjectiveDescription::Render(float depthFactor) {
  if (!IsVisible()) return;
  DrawBackground(depthFactor);
  const gui::Rect client = ClientScreenRect();
  const gui::ScrollBar* bar = GetScrollBar();
  // The scroll position is used directly as the first line to draw; without a bar the first page
  // is shown.
  const std::int32_t first = bar != nullptr ? bar->GetScrollPos() : 0;
  layout_.Draw(GetColor().ToARGB(), client, static_cast<float>(GetDepth()) * depthFactor, client, first,
               GetLinesPerPage());
}
