// The field trees of the GUI resources: the GUI kinds' texts, the style views over one style word,
// the members of each class's tree, and the item arrays.
#include <string>
#include <vector>

#include "Foundation/common/FieldDescriptor.h"
#include "Foundation/common/Localization.h"
#include "Gui/Resource.h"
#include "Gui/ResourceFields.h"
#include "GuiTestSupport.h"

namespace gui_test {
namespace {

using common::FieldDescriptor;
using common::StructFieldDescriptor;

// The member of the structure with the name; fails the test when there is none.
FieldDescriptor* Member(StructFieldDescriptor* s, const std::wstring& name) {
  // A linear search that stops at the first match. The pointer still belongs to the structure, so
  // it is valid only as long as the tree it came from.
  for (const auto& member : s->members) {
    if (member->name == name) return member.get();
  }
  // ADD_FAILURE records the failure and lets the test run on, so the null return is reached. The
  // name is narrowed character by character, which suits the plain ASCII member names used here.
  ADD_FAILURE() << "no member " << std::string(name.begin(), name.end());
  return nullptr;
}

// Keeps the order of the members, so comparing the result with a list checks the order as well as
// the set of names.
std::vector<std::wstring> Names(const StructFieldDescriptor* s) {
  std::vector<std::wstring> names;
  for (const auto& member : s->members) names.push_back(member->name);
  return names;
}

// The cast is unchecked: the field must really be an EnumFieldDescriptor. The style views qualify,
// and GetValue gives something to dereference, not the number itself.
int Read(FieldDescriptor* field) { return *static_cast<common::EnumFieldDescriptor*>(field)->GetValue(); }
void Write(FieldDescriptor* field, int value) { static_cast<common::EnumFieldDescriptor*>(field)->SetValue(value); }

TEST(ResourceFields, TextsOfTheGuiKinds) {
  gui::Rect rect = R(10, 20, 110, 70);
  // The plain rectangle text is left, top, width and height: 110 - 10 = 100 and 70 - 20 = 50. The
  // full kind below prints the right and bottom edges as they are stored.
  EXPECT_EQ(gui::GUIRectFieldDescriptor(&rect, L"r").GetText(), L"10, 20, 100, 50");
  EXPECT_EQ(gui::GUIRectFullFieldDescriptor(&rect, L"r").GetText(), L"10, 20, 110, 70");
  gui::Size size{3, 4};
  EXPECT_EQ(gui::GUISizeFieldDescriptor(&size, L"s").GetText(), L"3, 4");
  render::ColorValue color(1.0f, 0.5f, 0.0f, 1.0f);
  // Components are scaled to 0..255 and rounded, not cut off: 0.5 * 255 = 127.5 comes out as 128.
  // The order is red, green, blue, alpha.
  EXPECT_EQ(gui::GUIColorFieldDescriptor(&color, L"c").GetText(), L"255, 128, 0, 255");
  EXPECT_EQ(gui::GUIRectFieldDescriptor(&rect, L"r").type, 1000);
  EXPECT_EQ(gui::GUIRectFullFieldDescriptor(&rect, L"r").type, 1001);
  EXPECT_EQ(gui::GUIColorFieldDescriptor(&color, L"c").type, 1002);
  EXPECT_EQ(gui::GUISizeFieldDescriptor(&size, L"s").type, 1004);
  common::Localization::Instance().Reset();
  std::int32_t id = 0;
  gui::GUIToolTipFieldDescriptor tip(&id, L"t");
  EXPECT_EQ(tip.type, 1003);
  // The expected text is asked of the same Localization instance, so the check holds whatever text
  // that instance gives for id 0.
  EXPECT_EQ(tip.GetText(), common::Localization::Instance().GetText(0));
}

TEST(ResourceFields, StyleBitsReadOneOnlyWhenAllAreSet) {
  std::uint32_t style = 0x10;
  // The mask 0x30 covers two bits and the style has one of them, 0x10, so the field reads 0: a
  // partly set mask counts as off.
  gui::StyleFieldDescriptor both(&style, L"both", 0x30);
  EXPECT_EQ(both.type, FieldDescriptor::EnumType);
  EXPECT_EQ(*both.GetValue(), 0);
  // Both masked bits are now set. The extra bit 0x1 lies outside the mask and must neither change
  // the reading nor be lost in the writes below.
  style = 0x31;
  EXPECT_EQ(*both.GetValue(), 1);
  // Writing 0 clears the whole mask, 0x31 & ~0x30 = 0x1, and writing 1 sets both bits again, 0x1 |
  // 0x30 = 0x31.
  both.SetValue(0);
  EXPECT_EQ(style, 0x1u);
  both.SetValue(1);
  EXPECT_EQ(style, 0x31u);
  // The value table is a begin and end pair; its two entries match the two values the field can
  // read.
  EXPECT_EQ(both.tableEnd - both.tableBegin, 2);
}

TEST(ResourceFields, StyleGroupsReplaceOnlyTheirBits) {
  gui::ButtonResource button;
  // 0x11 stands for bits that don't belong to the horizontal group and have to survive a change of
  // alignment.
  button.style = 0x11 | gui::WindowStyle::AlignLeft;
  // CreateFieldDescriptor hands a new tree to the caller, hence the unique_ptr. GetDescriptor,
  // used further down, returns a tree that the resource keeps, and that one must not be deleted
  // here.
  std::unique_ptr<StructFieldDescriptor> tree(button.CreateFieldDescriptor(L"button"));
  FieldDescriptor* horizontal = Member(tree.get(), L"Align Horizontal");
  EXPECT_EQ(Read(horizontal), 0x10000);
  // The old choice has to be cleared before the new one is set: 0x10011 & ~0x30000 = 0x11, then |
  // 0x20000 = 0x20011. Without the clearing, both alignment bits would be on.
  Write(horizontal, 0x20000);
  EXPECT_EQ(button.style, 0x11u | gui::WindowStyle::AlignRight);
  EXPECT_EQ(static_cast<gui::StyleEnumFieldDescriptor*>(horizontal)->mask, 0x30000u);
}

TEST(ResourceFields, ALabelsWrapTextBitMakesItsVerticalAlignmentTop) {
  gui::LabelResource label;
  // No vertical alignment bit is set in 0x11, so the group reads 0.
  label.style = 0x11;
  std::unique_ptr<StructFieldDescriptor> tree(label.CreateFieldDescriptor(L"label"));
  FieldDescriptor* vertical = Member(tree.get(), L"Align Vertical");
  EXPECT_EQ(Read(vertical), 0);  // Center
  // WrapText and Top are the same bit, 0x40000. The fields hold no value of their own but look at
  // label.style, so a write through one shows in the other without building the tree again.
  Write(Member(tree.get(), L"WrapText"), 1);
  EXPECT_EQ(Read(vertical), 0x40000);  // Top
  // Background and Bottom share a bit, as the style word does.
  Write(Member(tree.get(), L"Background"), 1);
  // Background adds 0x80000 to the 0x40000 already there, and the vertical group reads both
  // together as 0xC0000.
  EXPECT_EQ(Read(vertical), 0xC0000);
}

TEST(ResourceFields, EveryClassDescribesItsMembersInOrder) {
  gui::DialogResource dialog;
  StructFieldDescriptor* tree = dialog.GetDescriptor();
  EXPECT_EQ(tree, dialog.GetDescriptor());  // kept
  EXPECT_EQ(tree->name, L"BaseResource");
  EXPECT_EQ(tree->type, FieldDescriptor::StructType);
  EXPECT_EQ(Names(tree), (std::vector<std::wstring>{L"GUIResource", L"Style"}));
  auto* resource = static_cast<StructFieldDescriptor*>(Member(tree, L"GUIResource"));
  EXPECT_EQ(Names(resource), (std::vector<std::wstring>{L"TextureName", L"Size", L"ClientOffset", L"Visible",
                                                         L"Transparent", L"WindowResizeStyle", L"Font", L"TopMost",
                                                         L"TabStop", L"Caption", L"Modal", L"NoParentNotify",
                                                         L"WindowStyle"}));
  auto* texture = static_cast<common::FileFieldDescriptor*>(Member(resource, L"TextureName"));
  EXPECT_EQ(texture->folder, L"GUI/");
  EXPECT_EQ(texture->filter, L"Textures (*.dds,*.tga)|*.dds,*.tga");
  // The rectangle is changed after the tree was built, and the Size text follows because the field
  // refers to the dialog's own member.
  dialog.rectangle = R(10, 20, 110, 70);
  EXPECT_EQ(static_cast<common::StaticFieldDescriptor*>(Member(resource, L"Size"))->GetText(), L"10, 20, 100, 50");
  Write(Member(tree, L"Style"), 0x20000);
  // Masked before comparing, so the check says nothing about the other bits of the dialog's style.
  EXPECT_EQ(dialog.style & gui::WindowStyle::PlacementMask, 0x20000u);

  // Owns its resource through the smart pointer, which keeps the tree returned by GetDescriptor
  // alive while its names are compared.
  struct Case {
    gui::GUIBaseResourcePtr resource;
    std::vector<std::wstring> names;
  };
  // The first three classes show the same members, those of a plain control. The later controls
  // nest that part as their first member, and the icon lists directly what the dialog holds inside
  // GUIResource.
  const Case cases[] = {
      {new gui::ControlResource(), {L"GUIBaseResource", L"ToolTip", L"Disabled"}},
      {new gui::PictureResource(), {L"GUIBaseResource", L"ToolTip", L"Disabled"}},
      {new gui::ScrollListResource(), {L"GUIBaseResource", L"ToolTip", L"Disabled"}},
      {new gui::LabelResource(),
       {L"Control", L"Caption", L"Color", L"Background", L"WrapText", L"AutoHideScroll", L"Align Horizontal",
        L"Align Vertical"}},
      {new gui::ButtonResource(), {L"Control", L"Caption", L"Align Horizontal", L"Align Vertical"}},
      {new gui::SliderResource(), {L"Control", L"Line", L"Thumb", L"Horizontal"}},
      {new gui::ScrollBarResource(), {L"Control", L"Button", L"Thumb", L"Track", L"Horizontal"}},
      {new gui::ListBoxResource(),
       {L"Control", L"Coords", L"Multiselect", L"Sort", L"Horizontal", L"ComboBoxStyle", L"AutoHideScrolls",
        L"WrapItemText", L"VariableHeight", L"NoHScroll", L"NoVScroll", L"MaxSize", L"ItemInterval",
        L"Scroll Vertical", L"Scroll Horizontal", L"TextColor", L"SelectionColor", L"FocusColor",
        L"SelectTextColor"}},
      {new gui::EditBoxResource(),
       {L"Control", L"Align Horizontal", L"Align Vertical", L"SelTextColor", L"TextColor", L"SelBkColor",
        L"ReadOnly", L"BlinkCaret"}},
      {new gui::ComboBoxResource(), {L"EditBox Control", L"ComboListBox", L"ComboButton", L"ComboBoxStyle"}},
      {new gui::ProgressBarResource(),
       {L"Control", L"Offset x", L"Offset y", L"Coords", L"Bar Coords", L"Progress Type"}},
      {new gui::MultiButtonResource(), {L"Control", L"ItemArray"}},
      {new gui::CheckControlResource(), {L"Control", L"Coords", L"ItemArray"}},
      {new gui::IconResource(),
       {L"TextureName", L"Size", L"ClientOffset", L"Visible", L"Transparent", L"WindowResizeStyle", L"Font",
        L"TopMost", L"TabStop", L"Caption", L"Modal", L"NoParentNotify", L"WindowStyle"}},
  };
  for (const Case& c : cases) {
    // Puts the resource's type number into the message of a failed comparison, which otherwise
    // would not tell which row of the table it came from.
    SCOPED_TRACE(c.resource->GetResourceType());
    EXPECT_EQ(Names(c.resource->GetDescriptor()), c.names);
  }
  gui::ComboBoxResource combo;
  auto* list = static_cast<StructFieldDescriptor*>(Member(combo.GetDescriptor(), L"ComboListBox"));
  // The nested tree points at the combo box's own list box, not at a copy, so an edit made through
  // the tree lands in the combo box.
  EXPECT_EQ(list->data, &combo.listBox);
}

TEST(ResourceFields, ItemArraysInsertZeroedItemsAndRemoveThem) {
  gui::MultiButtonResource multi;
  multi.items = {{7, R(0, 0, 5, 5)}, {8, R(5, 0, 10, 5)}};
  std::unique_ptr<StructFieldDescriptor> tree(multi.CreateFieldDescriptor(L"multi"));
  auto* array = static_cast<common::ArrayFieldDescriptor*>(Member(tree.get(), L"ItemArray"));
  // ASSERT rather than EXPECT, because the next line indexes the second item.
  ASSERT_EQ(array->items.size(), 2u);
  auto* second = static_cast<StructFieldDescriptor*>(array->items[1].get());
  EXPECT_EQ(Names(second), (std::vector<std::wstring>{L"Command", L"Rect"}));
  EXPECT_EQ(*static_cast<common::IntFieldDescriptor*>(Member(second, L"Command"))->GetValue(), 8);

  const common::ItemDescriptor& items = *array->itemDescriptor;
  // The item descriptor is given the address of the vector as its container and answers with the
  // address of an element inside it.
  EXPECT_EQ(items.GetElement(&multi.items, 1), &multi.items[1]);
  // Inserting changes the vector and also returns a field for the new item, which the caller owns.
  // The ids go from 7, 8 to 7, 0, 8. Growing the vector may move its elements, so fields made
  // before this line, such as second, are not used after it.
  std::unique_ptr<FieldDescriptor> inserted(items.InsertElement(&multi.items, 1, L"Item"));
  ASSERT_EQ(multi.items.size(), 3u);
  EXPECT_EQ(multi.items[1].id, 0);
  EXPECT_EQ(multi.items[1].coords, R(0, 0, 0, 0));
  EXPECT_EQ(inserted->type, FieldDescriptor::StructType);
  EXPECT_EQ(inserted->data, &multi.items[1]);
  // Removing index 0 leaves the ids 0, 8, so the item with id 8 stays at index 1.
  items.RemoveElement(&multi.items, 0);
  EXPECT_EQ(multi.items.size(), 2u);
  EXPECT_EQ(multi.items[1].id, 8);

  gui::CheckControlResource check;
  check.items.resize(1);
  std::unique_ptr<StructFieldDescriptor> checkTree(check.CreateFieldDescriptor(L"check"));
  auto* checkArray = static_cast<common::ArrayFieldDescriptor*>(Member(checkTree.get(), L"ItemArray"));
  ASSERT_EQ(checkArray->items.size(), 1u);
  // An item of a check control has just a rectangle, where an item of a multi-button also has a
  // command.
  EXPECT_EQ(Names(static_cast<StructFieldDescriptor*>(checkArray->items[0].get())), std::vector<std::wstring>{L"Rect"});
}

TEST(ResourceFields, ACopiedResourceMakesATreeOfItsOwn) {
  gui::LabelResource label;
  // The tree has to exist before the copy is made; otherwise the null check on the copy would
  // prove nothing. The tree's fields point into label, so a copy sharing it would show and edit
  // the original's values.
  StructFieldDescriptor* tree = label.GetDescriptor();
  const gui::LabelResource copy(label);
  EXPECT_EQ(copy.descriptor, nullptr);
  EXPECT_EQ(tree->data, &label);
}

}  // namespace
}  // namespace gui_test
