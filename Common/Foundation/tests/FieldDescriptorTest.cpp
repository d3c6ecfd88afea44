/*
 * Checks descriptors that pair a name and a type code with a pointer into somebody else's data,
 * and read and write through that pointer. Structure and array descriptors form a tree over a
 * whole object, and SetData on the root points the tree at another object of the same type. Item
 * descriptors add and remove elements of a list and return a new descriptor for an added one.
 * Since descriptors point into vector storage, a list that reallocates or shrinks needs SetData or
 * Rebind before they are used again.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/common/FieldDescriptor.h"

namespace {

using namespace common;

TEST(FieldDescriptor, TypeCodesOfTheFactories) {
  int i = 0;
  float f = 0;
  bool b = false;
  std::wstring s;
  // The factories return raw pointers that the caller must own.
  const std::unique_ptr<FieldDescriptor> made[] = {
      std::unique_ptr<FieldDescriptor>(IntFieldDescriptor::Create(&i, L"i", 1, 0, 10)),
      std::unique_ptr<FieldDescriptor>(FloatFieldDescriptor::Create(&f, L"f", 0.5f, 0, 10)),
      std::unique_ptr<FieldDescriptor>(StringFieldDescriptor::Create(&s, L"s")),
      std::unique_ptr<FieldDescriptor>(StaticFieldDescriptor::Create(&s, L"t")),
      std::unique_ptr<FieldDescriptor>(FileFieldDescriptor::Create(&s, L"file", L"Descs/", L"x|*.x||", L"", 0)),
      std::unique_ptr<FieldDescriptor>(EnumFieldDescriptor::Create(&i, L"e", nullptr, nullptr)),
      std::unique_ptr<FieldDescriptor>(BoolFieldDescriptor::Create(&b, L"b")),
      std::unique_ptr<FieldDescriptor>(ScaledFieldDescriptor::Create(&f, L"sc", 10, 1, 0, 1)),
  };
  // Codes are shared: enum and bool both give 6, float and scaled both 2, so the code alone does
  // not tell the class.
  const int expected[] = {1, 2, 3, 4, 5, 6, 6, 2};
  for (std::size_t n = 0; n < std::size(made); ++n) EXPECT_EQ(made[n]->type, expected[n]) << made[n]->name;
}

TEST(FieldDescriptor, BoolShowsAnIntAndStoresAnyNonZeroAsTrue) {
  bool value = true;
  // The bool is presented like an enum, as an int with a table of two names, 0 for false and 1 for
  // true.
  BoolFieldDescriptor field(&value, L"Flag");
  EXPECT_EQ(*field.GetValue(), 1);
  // The 5 is reduced to true, so GetValue could not give it back.
  field.SetValue(5);
  EXPECT_TRUE(value);
  field.SetValue(0);
  EXPECT_FALSE(value);
  EXPECT_EQ(*field.GetValue(), 0);
  ASSERT_EQ(field.NamesEnd() - field.NamesBegin(), 2);
  EXPECT_EQ(field.tableBegin[0].name, L"false");
  EXPECT_EQ(field.tableBegin[1].value, 1);
  EXPECT_EQ(field.tableBegin[1].name, L"true");
}

TEST(FieldDescriptor, ScaledShowsStoredOverScale) {
  float stored = 2.5f;
  // The shown value is stored / scale, 2.5 / 10 = 0.25, and setting multiplies back, 0.5 * 10 = 5.
  ScaledFieldDescriptor field(&stored, L"Scaled", 10.0f, 0.1f, 0, 100);
  EXPECT_FLOAT_EQ(*field.GetValue(), 0.25f);
  field.SetValue(0.5f);
  EXPECT_FLOAT_EQ(stored, 5.0f);
}

TEST(FieldDescriptor, NumbersAreNotClampedAndStringsAreCopied) {
  int number = 4;
  std::unique_ptr<IntFieldDescriptor> field(IntFieldDescriptor::Create(&number, L"N", 1, 0, 10));
  // min and max are carried along but SetValue does not enforce them, so -3 is stored under a
  // minimum of 0.
  field->SetValue(-3);
  EXPECT_EQ(number, -3);
  EXPECT_EQ(field->min, 0);

  std::wstring text = L"old";
  // Both descriptors point at the same string, so the label shows what the edit field wrote.
  StaticFieldDescriptor label(&text, L"Label");
  StringFieldDescriptor edit(&text, L"Edit");
  edit.SetValue(L"new");
  EXPECT_EQ(label.GetText(), L"new");
}

struct Inner {
  int a = 0;
  float b = 0;
};
// pad keeps x away from the start of the object; a member wrongly rebound to the object's own
// address would be noticed.
struct Outer {
  double pad = 0;
  int x = 0;
  Inner inner;
  std::vector<int> list;
};

// Builds a tree of x, the nested structure and one record per list element. Just the root is held
// by a unique_ptr; nothing here deletes what Add is given. The tree points into o, which has to
// outlive its use.
std::unique_ptr<StructFieldDescriptor> DescribeOuter(Outer& o) {
  auto root = std::make_unique<StructFieldDescriptor>(&o, L"Outer");
  root->Add(IntFieldDescriptor::Create(&o.x, L"x", 1, 0, 10));
  auto* inner = new StructFieldDescriptor(&o.inner, L"Inner");
  inner->Add(IntFieldDescriptor::Create(&o.inner.a, L"a", 1, 0, 10));
  inner->Add(FloatFieldDescriptor::Create(&o.inner.b, L"b", 1, 0, 10));
  root->Add(inner);
  auto* list = new ArrayFieldDescriptor(&o.list, L"List", L"Value", &FieldDescriptorHelper::SharedIntItemDescriptor(), 0);
  // v must be a reference: the descriptor keeps the address of the element, and a loop copy would
  // be gone after its turn.
  for (auto& v : o.list) list->Add(IntFieldDescriptor::Create(&v, L"Value", 1, 0, 10));
  root->Add(list);
  return root;
}

TEST(FieldDescriptor, StructureSetDataMovesTheWholeTree) {
  Outer a, b;
  a.list = {1, 2};
  b.list = {7, 8, 9};
  auto root = DescribeOuter(a);
  // Members keep their place within the object, so &a.x becomes &b.x, and nested members follow in
  // the same way.
  root->SetData(&b);
  EXPECT_EQ(root->data, &b);
  EXPECT_EQ(root->members[0]->data, &b.x);
  auto& inner = static_cast<StructFieldDescriptor&>(*root->members[1]);
  EXPECT_EQ(inner.data, &b.inner);
  EXPECT_EQ(inner.members[0]->data, &b.inner.a);
  EXPECT_EQ(inner.members[1]->data, &b.inner.b);
  auto& list = static_cast<ArrayFieldDescriptor&>(*root->members[2]);
  ASSERT_EQ(list.items.size(), 2u);  // the count of records does not change
  EXPECT_EQ(list.items[0]->data, &b.list[0]);
  EXPECT_EQ(list.items[1]->data, &b.list[1]);
}

TEST(FieldDescriptor, ArrayRebindFollowsReallocatedStorage) {
  std::vector<int> values = {1, 2};
  ArrayFieldDescriptor array(&values, L"List", L"Value", &FieldDescriptorHelper::SharedIntItemDescriptor(), 0);
  for (auto& v : values) array.Add(IntFieldDescriptor::Create(&v, L"Value", 1, 0, 10));
  // Asking for more than the current capacity forces a reallocation, which leaves the descriptors'
  // old addresses dangling.
  values.reserve(values.capacity() * 4 + 16);
  // The vector's own address is unchanged, so SetData has to work out the element addresses again
  // even for the same pointer.
  array.SetData(&values);
  EXPECT_EQ(array.items[0]->data, &values[0]);
  EXPECT_EQ(array.items[1]->data, &values[1]);
}

// The tree of one object shown for another of the same type: a list of the other object may be
// shorter, and records past its end would point outside it.
TEST(FieldDescriptor, ArrayRebindToAShorterVectorDropsTheRecordsPastItsEnd) {
  Outer a, b;
  a.list = {1, 2, 3};
  b.list = {7};
  auto root = DescribeOuter(a);
  root->SetData(&b);
  auto& list = static_cast<ArrayFieldDescriptor&>(*root->members[2]);
  ASSERT_EQ(list.items.size(), 1u);
  EXPECT_EQ(list.items[0]->data, &b.list[0]);
  b.list.clear();
  // The list was emptied behind the descriptor's back; Rebind compares the records with the
  // vector's present size and drops the surplus.
  list.Rebind();
  EXPECT_TRUE(list.items.empty());
}

TEST(FieldDescriptor, SharedFloatAndStructureItemDescriptors) {
  std::vector<float> floats;
  std::unique_ptr<FieldDescriptor> number(
      FieldDescriptorHelper::SharedFloatItemDescriptor().InsertElement(&floats, 0, L"Value"));
  auto& field = dynamic_cast<FloatFieldDescriptor&>(*number);
  EXPECT_EQ(field.type, 2);
  EXPECT_EQ(field.step, 1.0f);
  // The lowest float is -max(), since numeric_limits<float>::min() is the smallest positive normal
  // value. A new element starts at this value.
  EXPECT_EQ(field.min, -std::numeric_limits<float>::max());
  EXPECT_EQ(field.max, std::numeric_limits<float>::max());
  EXPECT_EQ(floats, std::vector<float>{-std::numeric_limits<float>::max()});

  std::vector<Inner> records(1);
  records[0].a = 4;
  // The same insertion for structures: the vector gets a default element and the returned
  // descriptor points at it.
  const FieldDescriptorHelper::VectorItemDescriptor<Inner, StructFieldDescriptor> items;
  std::unique_ptr<FieldDescriptor> added(items.InsertElement(&records, 0, L"Record"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].a, 0);  // a default record before the old one
  EXPECT_EQ(records[1].a, 4);
  EXPECT_EQ(added->type, 8);
  EXPECT_EQ(added->data, &records[0]);
  EXPECT_EQ(added->name, L"Record");
}

TEST(FieldDescriptor, SharedItemDescriptorsInsertAndRemove) {
  std::vector<int> ints = {5};
  std::unique_ptr<FieldDescriptor> inserted(
      FieldDescriptorHelper::SharedIntItemDescriptor().InsertElement(&ints, 0, L"Value"));
  ASSERT_EQ(ints.size(), 2u);
  // For int, min() is the most negative value, and again the start value of a new element.
  EXPECT_EQ(ints[0], std::numeric_limits<int>::min());
  auto* numeric = dynamic_cast<IntFieldDescriptor*>(inserted.get());
  ASSERT_NE(numeric, nullptr);
  EXPECT_EQ(numeric->type, 1);
  EXPECT_EQ(numeric->step, 1);
  EXPECT_EQ(numeric->max, std::numeric_limits<int>::max());
  EXPECT_EQ(numeric->data, &ints[0]);
  EXPECT_EQ(numeric->name, L"Value");

  // An index equal to the count appends; one past it appends as well rather than corrupting memory.
  std::unique_ptr<FieldDescriptor>(FieldDescriptorHelper::SharedIntItemDescriptor().InsertElement(&ints, 2, L"V"));
  // The temporary unique_ptr frees the returned descriptor at once; the inserted element stays in
  // the vector.
  std::unique_ptr<FieldDescriptor>(FieldDescriptorHelper::SharedIntItemDescriptor().InsertElement(&ints, 9, L"V"));
  EXPECT_EQ(ints.size(), 4u);
  // Of the four elements, min, 5, min, min, the first is removed and index 99 is ignored, leaving
  // 5 in front.
  FieldDescriptorHelper::SharedIntItemDescriptor().RemoveElement(&ints, 0);
  FieldDescriptorHelper::SharedIntItemDescriptor().RemoveElement(&ints, 99);
  EXPECT_EQ(ints.size(), 3u);
  EXPECT_EQ(ints[0], 5);

  std::vector<std::wstring> names = {L"a"};
  // The folder and filter given here are passed on to the file field made for an inserted element,
  // which starts as an empty string.
  const FieldDescriptorHelper::FileItemDescriptor files(L"Particles/", L"Particle Systems|*.psy||", L"", 0);
  std::unique_ptr<FieldDescriptor> file(files.InsertElement(&names, 1, L"Particle"));
  auto* fileField = dynamic_cast<FileFieldDescriptor*>(file.get());
  ASSERT_NE(fileField, nullptr);
  EXPECT_EQ(fileField->type, 5);
  EXPECT_EQ(fileField->folder, L"Particles/");
  EXPECT_EQ(fileField->filter, L"Particle Systems|*.psy||");
  EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L""}));

  std::unique_ptr<FieldDescriptor> text(
      FieldDescriptorHelper::SharedStringItemDescriptor().InsertElement(&names, 0, L"Name"));
  EXPECT_EQ(text->type, 3);
  EXPECT_EQ(names.size(), 3u);
}

TEST(FieldDescriptor, FixedArrayItemsNeitherGrowNorShrink) {
  Inner fixed[3];
  // A fixed array is reached through a pointer to its first element, and the item descriptor takes
  // the address of that pointer.
  Inner* first = fixed;
  const FieldDescriptorHelper::ArrayItemDescriptor<Inner, StructFieldDescriptor> items;
  EXPECT_EQ(items.GetElement(&first, 2), &fixed[2]);
  // The array cannot grow, so no descriptor comes back and callers must expect null; removing
  // leaves the elements where they are.
  EXPECT_EQ(items.InsertElement(&first, 0, L"x"), nullptr);
  items.RemoveElement(&first, 0);
  EXPECT_EQ(items.GetElement(&first, 0), &fixed[0]);
}

}  // namespace
