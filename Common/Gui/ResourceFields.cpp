/*
 * Builds, for a family of resource classes, trees of field records through which an editor can
 * show and change a resource, and implements the record kinds for rectangles, colours, sizes, tool
 * tips and style bits. A CreateFieldDescriptor makes a struct record over its object, takes in the
 * fields of the base class and adds its own; embedded resources, such as a list's scroll bars, add
 * subtrees. The records hold addresses into the resource, so they are good only while it stays
 * where it is. Records over style bits share one style word, and StyleTables says which bits form
 * a choice.
 */
#include "Gui/ResourceFields.h"

#include <cmath>
#include <cstdio>

#include "Foundation/common/Localization.h"

namespace gui {

namespace {

std::wstring FormatInts(std::initializer_list<int> values) {
  std::wstring text;
  for (int value : values) {
    if (!text.empty()) text += L", ";
    text += std::to_wstring(value);
  }
  return text;
}

// Rounds to the nearest integer instead of truncating, so 0.5 gives 127.5 and then 128.
int ColorByte(float value) { return static_cast<int>(std::lround(value * 255.0f)); }

// The text records take the address of their value; the base class is told it is text, then the
// type code is set to the GUI kind.
template <class T>
std::wstring* AsText(T* value) {
  // Only the pointer type changes, not the address. Each GetText of the GUI kinds casts data back
  // to the real type before reading; reading it as a std::wstring would be undefined behaviour.
  return reinterpret_cast<std::wstring*>(value);
}

common::StructFieldDescriptor* NewStruct(void* data, const std::wstring& name) {
  return new common::StructFieldDescriptor(data, name);
}

// The record keeps the address of the style word, not its value, so it also shows changes made
// through other records.
void AddBit(common::StructFieldDescriptor& s, std::uint32_t& style, const wchar_t* name, std::uint32_t bit) {
  s.Add(new StyleFieldDescriptor(&style, name, bit));
}

template <std::size_t N>
void AddGroup(common::StructFieldDescriptor& s, std::uint32_t& style, const wchar_t* name,
              const common::EnumFieldDescriptor::Entry (&table)[N]) {
  s.Add(new StyleEnumFieldDescriptor(&style, name, table, table + N));
}

// The record of one item of a multi-button: its command and image.
class MultiButtonItemFields : public common::StructFieldDescriptor {
 public:
  // The records point into the item itself, so they break if the item moves in memory, for example
  // when a container holding it reallocates.
  MultiButtonItemFields(MultiButtonResource::Item* item, const std::wstring& name) : StructFieldDescriptor(item, name) {
    Add(new common::IntFieldDescriptor(&item->id, L"Command"));
    Add(new GUIRectFieldDescriptor(&item->coords, L"Rect"));
  }
};

// The record of one state image of a check control.
class CheckControlItemFields : public common::StructFieldDescriptor {
 public:
  CheckControlItemFields(CheckControlResource::Item* item, const std::wstring& name)
      : StructFieldDescriptor(item, name) {
    Add(new GUIRectFieldDescriptor(&item->coords, L"Rect"));
  }
};

using MultiButtonItems =
    common::FieldDescriptorHelper::VectorItemDescriptor<MultiButtonResource::Item, MultiButtonItemFields>;
using CheckControlItems =
    common::FieldDescriptorHelper::VectorItemDescriptor<CheckControlResource::Item, CheckControlItemFields>;

}  // namespace

// ---- the GUI kinds

GUIRectFieldDescriptor::GUIRectFieldDescriptor(Rect* rect, const std::wstring& name)
    : StaticFieldDescriptor(AsText(rect), name) {
  type = GuiFieldType::Rect;
}

std::wstring GUIRectFieldDescriptor::GetText() const {
  const Rect& r = *static_cast<const Rect*>(data);
  return FormatInts({r.left, r.top, r.Width(), r.Height()});
}

GUIRectFullFieldDescriptor::GUIRectFullFieldDescriptor(Rect* rect, const std::wstring& name)
    : StaticFieldDescriptor(AsText(rect), name) {
  type = GuiFieldType::RectFull;
}

std::wstring GUIRectFullFieldDescriptor::GetText() const {
  const Rect& r = *static_cast<const Rect*>(data);
  return FormatInts({r.left, r.top, r.right, r.bottom});
}

GUIColorFieldDescriptor::GUIColorFieldDescriptor(render::ColorValue* color, const std::wstring& name)
    : StaticFieldDescriptor(AsText(color), name) {
  type = GuiFieldType::Color;
}

std::wstring GUIColorFieldDescriptor::GetText() const {
  const render::ColorValue& c = *static_cast<const render::ColorValue*>(data);
  return FormatInts({ColorByte(c.r), ColorByte(c.g), ColorByte(c.b), ColorByte(c.a)});
}

GUIToolTipFieldDescriptor::GUIToolTipFieldDescriptor(std::int32_t* id, const std::wstring& name)
    : StaticFieldDescriptor(AsText(id), name) {
  type = GuiFieldType::ToolTip;
}

std::wstring GUIToolTipFieldDescriptor::GetText() const {
  return common::Localization::Instance().GetText(*static_cast<const std::int32_t*>(data));
}

GUISizeFieldDescriptor::GUISizeFieldDescriptor(Size* size, const std::wstring& name)
    : StaticFieldDescriptor(AsText(size), name) {
  type = GuiFieldType::Size;
}

std::wstring GUISizeFieldDescriptor::GetText() const {
  const Size& s = *static_cast<const Size*>(data);
  return FormatInts({s.cx, s.cy});
}

StyleFieldDescriptor::StyleFieldDescriptor(std::uint32_t* style, const std::wstring& name, std::uint32_t mask)
    : EnumFieldDescriptor(style, name, common::BoolFieldDescriptor::NamesBegin(),
                          common::BoolFieldDescriptor::NamesEnd()),
      mask(mask) {}

// The result points to working, a 0 or 1 worked out from the style now; writing through it leaves
// the style alone. Comparing with the whole mask matters for several bits: mask 0x30 and style
// 0x10 give 0.
int* StyleFieldDescriptor::GetValue() {
  working = (Style() & mask) == mask ? 1 : 0;
  return &working;
}

// Any value but 0 counts as on. Bits outside the mask keep their state: with mask 0x10, switching
// off turns style 0x210 into 0x200.
void StyleFieldDescriptor::SetValue(const int& value) {
  if (value != 0) {
    Style() |= mask;
  } else {
    Style() &= ~mask;
  }
  working = value != 0 ? 1 : 0;
}

StyleEnumFieldDescriptor::StyleEnumFieldDescriptor(std::uint32_t* style, const std::wstring& name,
                                                   const Entry* tableBegin, const Entry* tableEnd)
    : EnumFieldDescriptor(style, name, tableBegin, tableEnd) {
  // Resize, for example, gives 0x800 | 0x1000 | 0x2000 | 0x4000 = 0x7800. An entry of value 0 adds
  // no bit; it stands for the whole group being clear.
  for (const Entry* entry = tableBegin; entry != tableEnd; ++entry) mask |= static_cast<std::uint32_t>(entry->value);
}

// The value may match no table entry: with AlignHorizontal, style 0x50010 gives 0x10000, Left, but
// both bits set give 0x30000, which that table lacks.
int* StyleEnumFieldDescriptor::GetValue() {
  working = static_cast<int>(Style() & mask);
  return &working;
}

void StyleEnumFieldDescriptor::SetValue(const int& value) {
  // The group's bits are cleared first, or the old and new choice would mix. With AlignHorizontal
  // (mask 0x30000), Right on style 0x50010 clears to 0x40010 and ends at 0x60010. The value itself
  // is not masked, so it must come from the table: a stray bit would change another setting.
  Style() = (Style() & ~mask) | static_cast<std::uint32_t>(value);
  working = static_cast<int>(Style() & mask);
}

const StyleTables::Entry StyleTables::WindowKind[3] = {{1, L"Child"}, {2, L"Overlapped"}, {4, L"Popup"}};
const StyleTables::Entry StyleTables::Resize[4] = {
    {0x800, L"NoResize"}, {0x1000, L"VerticalResize"}, {0x2000, L"HorizontalResize"}, {0x4000, L"FullResize"}};
// The two bits act as one number: AbsAlign is the Center and CenterMouse bits together, so a test
// for the Center bit alone would also match AbsAlign.
const StyleTables::Entry StyleTables::Placement[4] = {
    {0, L"Client"}, {0x10000, L"Center"}, {0x20000, L"CenterMouse"}, {0x30000, L"AbsAlign"}};
// Same bits as in Placement. They do not clash because Placement is used for dialogs alone and the
// alignment tables for labels, buttons and edit boxes, each with its own style word.
const StyleTables::Entry StyleTables::AlignHorizontal[3] = {{0x10000, L"Left"}, {0x20000, L"Right"}, {0, L"Center"}};
const StyleTables::Entry StyleTables::AlignVertical[3] = {{0x40000, L"Top"}, {0x80000, L"Bottom"}, {0, L"Center"}};
const StyleTables::Entry StyleTables::ComboBoxStyle[2] = {{0x400000, L"DropDown"}, {0x800000, L"DropDownList"}};
// Plain numbers, not bits: the progress bar keeps them in a field of their own, outside the style
// word.
const StyleTables::Entry StyleTables::ProgressType[3] = {{0, L"Texture"}, {1, L"Color"}, {2, L"Masked"}};

// ---- the trees of the resource classes

common::StructFieldDescriptor* GUIBaseResource::GetDescriptor() {
  // The tree is built at the first call and kept, so later calls return the same records. The
  // resource owns it; callers must not delete the pointer.
  if (!descriptor) descriptor.reset(CreateFieldDescriptor(L"BaseResource"));
  return descriptor.get();
}

common::StructFieldDescriptor* GUIBaseResource::CreateFieldDescriptor(const std::wstring& name) {
  common::StructFieldDescriptor* s = NewStruct(this, name);
  s->Add(new common::FileFieldDescriptor(&textureName, L"TextureName", L"GUI/", L"Textures (*.dds,*.tga)|*.dds,*.tga",
                                         L"", 0));
  s->Add(new GUIRectFieldDescriptor(&rectangle, L"Size"));
  s->Add(new GUIRectFullFieldDescriptor(&clientOffset, L"ClientOffset"));
  AddBit(*s, style, L"Visible", 0x10);
  AddBit(*s, style, L"Transparent", 0x200);
  AddGroup(*s, style, L"WindowResizeStyle", StyleTables::Resize);
  s->Add(new common::StringFieldDescriptor(&fontName, L"Font"));
  return s;
}

common::StructFieldDescriptor* GUIResource::CreateFieldDescriptor(const std::wstring& name) {
  // Extends the record made by the base class instead of nesting it, so the base fields and these
  // share one level of the tree.
  common::StructFieldDescriptor* s = GUIBaseResource::CreateFieldDescriptor(name);
  AddBit(*s, style, L"TopMost", 0x8);
  AddBit(*s, style, L"TabStop", 0x40);
  AddBit(*s, style, L"Caption", 0x80);
  AddBit(*s, style, L"Modal", 0x100);
  AddBit(*s, style, L"NoParentNotify", 0x400);
  AddGroup(*s, style, L"WindowStyle", StyleTables::WindowKind);
  return s;
}

common::StructFieldDescriptor* DialogResource::CreateFieldDescriptor(const std::wstring& name) {
  common::StructFieldDescriptor* s = NewStruct(this, name);
  // The qualified call makes the base version build its part for this same object; unqualified, it
  // would call this function again without end. The classes below nest their base parts the same
  // way.
  s->Add(GUIResource::CreateFieldDescriptor(L"GUIResource"));
  AddGroup(*s, style, L"Style", StyleTables::Placement);
  return s;
}

common::StructFieldDescriptor* ControlResource::CreateFieldDescriptor(const std::wstring& name) {
  common::StructFieldDescriptor* s = NewStruct(this, name);
  // Takes the GUIBaseResource part directly, so controls have none of the fields GUIResource adds,
  // such as Modal or TabStop.
  s->Add(GUIBaseResource::CreateFieldDescriptor(L"GUIBaseResource"));
  s->Add(new GUIToolTipFieldDescriptor(&toolTipId, L"ToolTip"));
  AddBit(*s, style, L"Disabled", 0x20);
  return s;
}

common::StructFieldDescriptor* LabelResource::CreateFieldDescriptor(const std::wstring& name) {
  common::StructFieldDescriptor* s = NewStruct(this, name);
  s->Add(ControlResource::CreateFieldDescriptor(L"Control"));
  s->Add(new common::StringFieldDescriptor(&caption, L"Caption"));
  s->Add(new GUIColorFieldDescriptor(&color, L"Color"));
  // Background is the same bit as Bottom in AlignVertical, and WrapText the same as Top, so
  // choosing Center there clears both.
  AddBit(*s, style, L"Background", 0x80000);
  AddBit(*s, style, L"WrapText", 0x40000);
  AddBit(*s, style, L"AutoHideScroll", 0x100000);
  AddGroup(*s, style, L"Align Horizontal", StyleTables::AlignHorizontal);
  AddGroup(*s, style, L"Align Vertical", StyleTables::AlignVertical);
  return s;
}

common::StructFieldDescriptor* ButtonResource::CreateFieldDescriptor(const std::wstring& name) {
  common::StructFieldDescriptor* s = NewStruct(this, name);
  s->Add(ControlResource::CreateFieldDescriptor(L"Control"));
  s->Add(new common::StringFieldDescriptor(&caption, L"Caption"));
  AddGroup(*s, style, L"Align Horizontal", StyleTables::AlignHorizontal);
  AddGroup(*s, style, L"Align Vertical", StyleTables::AlignVertical);
  return s;
}

common::StructFieldDescriptor* SliderResource::CreateFieldDescriptor(const std::wstring& name) {
  common::StructFieldDescriptor* s = NewStruct(this, name);
  s->Add(ControlResource::CreateFieldDescriptor(L"Control"));
  s->Add(new GUISizeFieldDescriptor(&line, L"Line"));
  s->Add(new GUISizeFieldDescriptor(&thumb, L"Thumb"));
  // Bits from 0x10000 up get their meaning from the class: 0x100000 is Horizontal here,
  // AutoHideScroll in a label, Multiselect in a list box and BlinkCaret in an edit box.
  AddBit(*s, style, L"Horizontal", 0x100000);
  return s;
}

common::StructFieldDescriptor* ScrollBarResource::CreateFieldDescriptor(const std::wstring& name) {
  common::StructFieldDescriptor* s = NewStruct(this, name);
  s->Add(ControlResource::CreateFieldDescriptor(L"Control"));
  s->Add(new GUIRectFieldDescriptor(&texCoordsButton, L"Button"));
  s->Add(new GUIRectFieldDescriptor(&texCoordsThumb, L"Thumb"));
  s->Add(new GUIRectFieldDescriptor(&texCoordsTrack, L"Track"));
  AddBit(*s, style, L"Horizontal", 0x100000);
  return s;
}

common::StructFieldDescriptor* ListBoxResource::CreateFieldDescriptor(const std::wstring& name) {
  common::StructFieldDescriptor* s = NewStruct(this, name);
  s->Add(ControlResource::CreateFieldDescriptor(L"Control"));
  s->Add(new GUIRectFieldDescriptor(&coords, L"Coords"));
  AddBit(*s, style, L"Multiselect", 0x100000);
  AddBit(*s, style, L"Sort", 0x200000);
  AddBit(*s, style, L"Horizontal", 0x400000);
  AddBit(*s, style, L"ComboBoxStyle", 0x1000000);
  AddBit(*s, style, L"AutoHideScrolls", 0x8000000);
  AddBit(*s, style, L"WrapItemText", 0x800000);
  AddBit(*s, style, L"VariableHeight", 0x4000000);
  AddBit(*s, style, L"NoHScroll", 0x10000000);
  AddBit(*s, style, L"NoVScroll", 0x20000000);
  s->Add(new GUISizeFieldDescriptor(&maxSize, L"MaxSize"));
  s->Add(new common::IntFieldDescriptor(&itemInterval, L"ItemInterval"));
  // The bars are members with style words of their own: their Horizontal is 0x100000 there, while
  // the list's Horizontal is 0x400000 in its own word.
  s->Add(scroll.CreateFieldDescriptor(L"Scroll Vertical"));
  s->Add(scrollH.CreateFieldDescriptor(L"Scroll Horizontal"));
  s->Add(new GUIColorFieldDescriptor(&textColor, L"TextColor"));
  s->Add(new GUIColorFieldDescriptor(&selectionColor, L"SelectionColor"));
  s->Add(new GUIColorFieldDescriptor(&focusColor, L"FocusColor"));
  s->Add(new GUIColorFieldDescriptor(&selectTextColor, L"SelectTextColor"));
  return s;
}

common::StructFieldDescriptor* EditBoxResource::CreateFieldDescriptor(const std::wstring& name) {
  common::StructFieldDescriptor* s = NewStruct(this, name);
  s->Add(ControlResource::CreateFieldDescriptor(L"Control"));
  AddGroup(*s, style, L"Align Horizontal", StyleTables::AlignHorizontal);
  AddGroup(*s, style, L"Align Vertical", StyleTables::AlignVertical);
  s->Add(new GUIColorFieldDescriptor(&selTextColor, L"SelTextColor"));
  s->Add(new GUIColorFieldDescriptor(&textColor, L"TextColor"));
  s->Add(new GUIColorFieldDescriptor(&selBkColor, L"SelBkColor"));
  AddBit(*s, style, L"ReadOnly", 0x200000);
  AddBit(*s, style, L"BlinkCaret", 0x100000);
  return s;
}

common::StructFieldDescriptor* ComboBoxResource::CreateFieldDescriptor(const std::wstring& name) {
  common::StructFieldDescriptor* s = NewStruct(this, name);
  s->Add(EditBoxResource::CreateFieldDescriptor(L"EditBox Control"));
  s->Add(listBox.CreateFieldDescriptor(L"ComboListBox"));
  s->Add(button.CreateFieldDescriptor(L"ComboButton"));
  // Shares the style word with the edit box part, whose own bits end at 0x200000, so this group of
  // 0x400000 and 0x800000 does not overlap them. With neither bit set the group reads 0, which has
  // no entry.
  AddGroup(*s, style, L"ComboBoxStyle", StyleTables::ComboBoxStyle);
  return s;
}

common::StructFieldDescriptor* ProgressBarResource::CreateFieldDescriptor(const std::wstring& name) {
  common::StructFieldDescriptor* s = NewStruct(this, name);
  s->Add(ControlResource::CreateFieldDescriptor(L"Control"));
  s->Add(new common::IntFieldDescriptor(&offsetX, L"Offset x"));
  s->Add(new common::IntFieldDescriptor(&offsetY, L"Offset y"));
  s->Add(new GUIRectFieldDescriptor(&coords, L"Coords"));
  s->Add(new GUIRectFieldDescriptor(&barCoords, L"Bar Coords"));
  // The plain enum record is enough because progressType is a whole field, which a choice can
  // overwrite without a mask.
  s->Add(new common::EnumFieldDescriptor(&progressType, L"Progress Type", std::begin(StyleTables::ProgressType),
                                         std::end(StyleTables::ProgressType)));
  return s;
}

common::StructFieldDescriptor* MultiButtonResource::CreateFieldDescriptor(const std::wstring& name) {
  // One static descriptor serves every array record made here and lives until the program ends, so
  // its address stays good however long a tree is kept.
  static const MultiButtonItems itemDescriptor;
  common::StructFieldDescriptor* s = NewStruct(this, name);
  s->Add(ControlResource::CreateFieldDescriptor(L"Control"));
  auto* array = new common::ArrayFieldDescriptor(&items, L"ItemArray", L"Item", &itemDescriptor, 0);
  // One record for each item present now. Each points at an element of items, so a change that
  // moves the elements leaves these records dangling.
  for (Item& item : items) array->Add(new MultiButtonItemFields(&item, L"Item"));
  s->Add(array);
  return s;
}

common::StructFieldDescriptor* CheckControlResource::CreateFieldDescriptor(const std::wstring& name) {
  static const CheckControlItems itemDescriptor;
  common::StructFieldDescriptor* s = NewStruct(this, name);
  s->Add(ControlResource::CreateFieldDescriptor(L"Control"));
  s->Add(new GUIRectFieldDescriptor(&coordsMixed, L"Coords"));
  auto* array = new common::ArrayFieldDescriptor(&items, L"ItemArray", L"Item", &itemDescriptor, 0);
  for (Item& item : items) array->Add(new CheckControlItemFields(&item, L"Item"));
  s->Add(array);
  return s;
}

}  // namespace gui
