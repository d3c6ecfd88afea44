/*
 * Converts field values between stored and shown form, and moves whole trees of records from one
 * object to another. The scaled and bool getters refresh a working copy inside the record and
 * return its address, so an edit reaches the real field only through SetValue. Rebinding runs down
 * the tree through the virtual SetData: structures keep member offsets, arrays ask their item
 * descriptor for element addresses.
 */
#include "Foundation/common/FieldDescriptor.h"

#include <cstdint>
#include <iterator>

namespace common {

// The header declares these instantiations extern, so both lists must match, or users of a missing
// one may fail to link.
template class ValueFieldDescriptor<std::wstring, FieldDescriptor::StringType>;
template class ValueFieldDescriptor<std::wstring, FieldDescriptor::FileType>;
template class ValueFieldDescriptor<int, FieldDescriptor::IntType>;
template class ValueFieldDescriptor<float, FieldDescriptor::FloatType>;
template class ValueFieldDescriptor<int, FieldDescriptor::EnumType>;
template class NumericFieldDescriptor<int, FieldDescriptor::IntType>;
template class NumericFieldDescriptor<float, FieldDescriptor::FloatType>;

StaticFieldDescriptor* StaticFieldDescriptor::Create(std::wstring* text, const std::wstring& name) {
  return new StaticFieldDescriptor(text, name);
}

ScaledFieldDescriptor* ScaledFieldDescriptor::Create(float* value, const std::wstring& name, float scale, float step,
                                                     float min, float max) {
  return new ScaledFieldDescriptor(value, name, scale, step, min, max);
}

// With scale 0.5 a stored 2 is shown as 4, and SetValue(4) stores 2 again. The next call
// overwrites what the returned pointer shows.
float* ScaledFieldDescriptor::GetValue() {
  shown = *static_cast<float*>(data) / scale;
  return &shown;
}

void ScaledFieldDescriptor::SetValue(const float& value) { *static_cast<float*>(data) = scale * value; }

FileFieldDescriptor* FileFieldDescriptor::Create(std::wstring* value, const std::wstring& name,
                                                 const std::wstring& folder, const std::wstring& filter,
                                                 const std::wstring& extra, int option) {
  return new FileFieldDescriptor(value, name, folder, filter, extra, option);
}

EnumFieldDescriptor* EnumFieldDescriptor::Create(int* value, const std::wstring& name, const Entry* tableBegin,
                                                 const Entry* tableEnd) {
  return new EnumFieldDescriptor(value, name, tableBegin, tableEnd);
}

namespace {
const EnumFieldDescriptor::Entry boolNames[] = {{0, L"false"}, {1, L"true"}};
}

// The base takes the bool's address as an int pointer; both accessors are overridden to cast data
// back to bool, since an int access would touch neighbouring bytes.
BoolFieldDescriptor::BoolFieldDescriptor(bool* value, const std::wstring& name)
    : EnumFieldDescriptor(value, name, NamesBegin(), NamesEnd()), working(*value ? 1 : 0) {}

BoolFieldDescriptor* BoolFieldDescriptor::Create(bool* value, const std::wstring& name) {
  return new BoolFieldDescriptor(value, name);
}

const EnumFieldDescriptor::Entry* BoolFieldDescriptor::NamesBegin() { return std::begin(boolNames); }
const EnumFieldDescriptor::Entry* BoolFieldDescriptor::NamesEnd() { return std::end(boolNames); }

int* BoolFieldDescriptor::GetValue() {
  working = *static_cast<bool*>(data) ? 1 : 0;
  return &working;
}

// Any non-zero choice stores true, so 5 reads back as 1.
void BoolFieldDescriptor::SetValue(const int& value) { *static_cast<bool*>(data) = value != 0; }

void StructFieldDescriptor::SetData(void* newData) {
  // Offsets are taken as integers: the member addresses lie inside the old structure, but the
  // arithmetic must not depend on the two structures being parts of one array.
  const auto oldBase = reinterpret_cast<std::uintptr_t>(data);
  const auto newBase = reinterpret_cast<std::uintptr_t>(newData);
  // The old base must be read before this assignment. A member at 1012 in a structure at 1000 has
  // offset 12 and moves to 5012 when the new base is 5000.
  data = newData;
  for (auto& member : members) {
    const auto offset = reinterpret_cast<std::uintptr_t>(member->data) - oldBase;
    member->SetData(reinterpret_cast<void*>(newBase + offset));
  }
}

void ArrayFieldDescriptor::SetData(void* newData) {
  data = newData;
  Rebind();
}

// Records are only dropped, never added: five records over three elements lose the last two. With
// data unchanged, this also refreshes element addresses after a vector has reallocated.
void ArrayFieldDescriptor::Rebind() {
  const std::size_t count = itemDescriptor->ElementCount(data);
  if (items.size() > count) items.resize(count);
  for (std::size_t i = 0; i < items.size(); ++i) items[i]->SetData(itemDescriptor->GetElement(data, i));
}

namespace FieldDescriptorHelper {

// Called by InsertElement, so inserted elements get file records instead of plain string ones.
FieldDescriptor* FileItemDescriptor::Describe(std::wstring* element, const std::wstring& name) const {
  return FileFieldDescriptor::Create(element, name, folder, filter, extra, option);
}

const IntItemDescriptor& SharedIntItemDescriptor() {
  static const IntItemDescriptor shared(1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  return shared;
}

const FloatItemDescriptor& SharedFloatItemDescriptor() {
  // The lower limit is -max() because min() of a float is the smallest positive normal number.
  static const FloatItemDescriptor shared(1.0f, -std::numeric_limits<float>::max(),
                                          std::numeric_limits<float>::max());
  return shared;
}

const StringItemDescriptor& SharedStringItemDescriptor() {
  static const StringItemDescriptor shared;
  return shared;
}

const FileItemDescriptor& SharedFileItemDescriptor() {
  static const FileItemDescriptor shared(L"", L"", L"", 0);
  return shared;
}

}  // namespace FieldDescriptorHelper

}  // namespace common
