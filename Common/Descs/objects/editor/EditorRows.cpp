/*
 * Builds the editor rows that record descriptors ask for, and holds the file kinds and name tables
 * those rows use. A descriptor's constructor makes a Rows over itself and calls one method per
 * field; the method creates a row on the field's address and hands it to Add, so call order is the
 * order of adding. Speed, Time, Angle and Cos create rows that convert between stored and shown
 * units, while Int, Float, String and Bool work on the field as it is.
 */
#include "Descs/objects/editor/EditorRows.h"

#include "Descs/descs/Units.h"
#include "Descs/objects/editor/ConvertingFields.h"

namespace objects {
namespace descriptors {

// The kinds are function-local statics, built at first use and then fixed in place. Rows::Files
// passes the address of a kind to its array row, so a temporary would not do.
const FileItems& DescFiles() {
  static const FileItems kind(descs::DescsFolder, descs::DescFilter, L"", 0);
  return kind;
}

const FileItems& ParticleFiles() {
  static const FileItems kind(descs::ParticlesFolder, descs::ParticleFilter, L"", 0);
  return kind;
}

const FileItems& DecalFiles() {
  static const FileItems kind(descs::DecalsFolder, descs::DecalFilter, L"", 0);
  return kind;
}

const FileItems& ModelFiles() {
  static const FileItems kind(descs::ModelsFolder, descs::ModelFilter, L"", 0);
  return kind;
}

const FileItems& ScriptFiles() {
  static const FileItems kind(descs::ScriptsFolder, descs::ScriptFilter, L"", 0);
  return kind;
}

EnumTable NumberedNames(const wchar_t* const* first, const wchar_t* const* last) {
  EnumTable table;
  // The size is read before the element is appended, so numbering starts at 0: two names get 0 and
  // 1. An empty range gives an empty table.
  for (; first != last; ++first) table.push_back({static_cast<int>(table.size()), *first});
  return table;
}

EnumTable NumberedNames(std::initializer_list<const wchar_t*> names) {
  return NumberedNames(names.begin(), names.end());
}

const EnumTable& AmmoNames() {
  static const EnumTable table = NumberedNames({L"Ammo1", L"Ammo2"});
  return table;
}

void Rows::Int(int& field, const wchar_t* label, int step, int min, int max) {
  Add(common::IntFieldDescriptor::Create(&field, label, step, min, max));
}

void Rows::Float(float& field, const wchar_t* label, float step, float min, float max) {
  Add(common::FloatFieldDescriptor::Create(&field, label, step, min, max));
}

void Rows::Scaled(float& field, const wchar_t* label, float scale, float step, float min, float max) {
  Add(common::ScaledFieldDescriptor::Create(&field, label, scale, step, min, max));
}

void Rows::String(std::wstring& field, const wchar_t* label) {
  Add(common::StringFieldDescriptor::Create(&field, label));
}

void Rows::File(std::wstring& field, const wchar_t* label, const FileItems& kind) {
  Add(common::FileFieldDescriptor::Create(&field, label, kind.folder, kind.filter, kind.extra, kind.option));
}

void Rows::Enum(int& field, const wchar_t* label, const EnumTable& table) {
  // Hands over pointers to the table's start and one past its end, so the table should be
  // long-lived, as the static ones are.
  Add(common::EnumFieldDescriptor::Create(&field, label, table.data(), table.data() + table.size()));
}

void Rows::Bool(bool& field, const wchar_t* label) { Add(common::BoolFieldDescriptor::Create(&field, label)); }

// Speed, Time and Angle take no limits because their row type fixes them: from -1 in the shown
// unit up to the largest float.
void Rows::Speed(float& field, const wchar_t* label) { Add(new SpeedFieldDescriptor<float>(&field, label)); }

void Rows::Time(int& field, const wchar_t* label) { Add(new TimeFieldDescriptor<int>(&field, label)); }

void Rows::Angle(float& field, const wchar_t* label) { Add(new AngleFieldDescriptor<float>(&field, label)); }

// The field holds a cosine but the row shows degrees: a stored 0.5 appears as about 60, and typing
// 0 stores 1.
void Rows::Cos(float& field, const wchar_t* label, float step, float min, float max) {
  Add(new CosFieldDescriptor(&field, label, step, min, max));
}

common::StructFieldDescriptor& Rows::Struct(void* record, const wchar_t* label) {
  auto* row = new common::StructFieldDescriptor(record, label);
  Add(row);
  // The row is already added when it is returned, so the caller can fill it but must not add it
  // again.
  return *row;
}

void Rows::Files(std::vector<std::wstring>& field, const wchar_t* label, const wchar_t* itemLabel,
                 const FileItems& kind) {
  auto* array = new common::ArrayFieldDescriptor(&field, label, itemLabel, &kind, 0);
  Add(array);
  // An item row points at a string inside the vector, so growing the vector by other means can
  // invalidate the rows made here.
  for (auto& name : field)
    array->Add(
        common::FileFieldDescriptor::Create(&name, itemLabel, kind.folder, kind.filter, kind.extra, kind.option));
}

void Rows::Ints(std::vector<int>& field, const wchar_t* label, const wchar_t* itemLabel, int step, int min, int max) {
  auto* array = new common::ArrayFieldDescriptor(&field, label, itemLabel,
                                                 &common::FieldDescriptorHelper::SharedIntItemDescriptor(), 0);
  Add(array);
  // The reference gives the row the element's own address; a copy would vanish after each pass.
  for (int& value : field) array->Add(common::IntFieldDescriptor::Create(&value, itemLabel, step, min, max));
}

}  // namespace descriptors
}  // namespace objects
