#pragma once
// What the editor tables of the descriptors share: the file kinds their file rows name (a folder of the
// virtual file system and a file-dialog filter), enumeration tables, and a builder that appends rows to a
// structure so that each table reads as its list of rows. Rows point straight into the described
// record; the record must outlive the tree.
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/common/FieldDescriptor.h"

namespace objects {
namespace descriptors {

constexpr int IntMin = std::numeric_limits<int>::min();
constexpr int IntMax = std::numeric_limits<int>::max();
constexpr float FloatMin = -std::numeric_limits<float>::max();
constexpr float FloatMax = std::numeric_limits<float>::max();

// The file kinds, process-wide and made on first use. Each serves as the item descriptor of the arrays
// of its kind and gives its folder and filter to the single file rows (empty third text, flag 0).
using FileItems = common::FieldDescriptorHelper::FileItemDescriptor;
const FileItems& DescFiles();      // "Descs/"
const FileItems& ParticleFiles();  // "Particles/"
const FileItems& DecalFiles();     // "Decals/"
const FileItems& ModelFiles();     // "Models/"
const FileItems& ScriptFiles();    // "Scripts"

// A table of named values for enumeration rows, kept by its user for the life of the process.
using EnumTable = std::vector<common::EnumFieldDescriptor::Entry>;

// The names given, numbered from 0.
EnumTable NumberedNames(const wchar_t* const* first, const wchar_t* const* last);
EnumTable NumberedNames(std::initializer_list<const wchar_t*> names);

// The ammunition choice of guns and sappers: 0 "Ammo1", 1 "Ammo2".
const EnumTable& AmmoNames();

// Appends rows to a structure. Array rows are built with one row per element present now.
class Rows {
 public:
  explicit Rows(common::StructFieldDescriptor& target) : target_(target) {}

  void Int(int& field, const wchar_t* label, int step, int min, int max);
  void Float(float& field, const wchar_t* label, float step, float min, float max);
  void Scaled(float& field, const wchar_t* label, float scale, float step, float min, float max);
  void String(std::wstring& field, const wchar_t* label);
  void File(std::wstring& field, const wchar_t* label, const FileItems& kind);
  void Enum(int& field, const wchar_t* label, const EnumTable& table);
  void Bool(bool& field, const wchar_t* label);
  void Speed(float& field, const wchar_t* label);
  void Time(int& field, const wchar_t* label);
  void Angle(float& field, const wchar_t* label);
  void Cos(float& field, const wchar_t* label, float step, float min, float max);
  // Appends a row and hands it back for the caller to fill.
  common::StructFieldDescriptor& Struct(void* record, const wchar_t* label);
  void Add(common::FieldDescriptor* row) { target_.Add(row); }

  // An array of file names of one kind: every element a file row labelled itemLabel.
  void Files(std::vector<std::wstring>& field, const wchar_t* label, const wchar_t* itemLabel, const FileItems& kind);
  // An array of ints through the process-wide int item descriptor; the rows of present elements carry the
  // limits given here.
  void Ints(std::vector<int>& field, const wchar_t* label, const wchar_t* itemLabel, int step, int min, int max);
  // An array of records (flags 2): a row of the record row class D for each present element, labelled
  // D::Label(element).
  template <class D>
  void Records(std::vector<typename D::Record>& field, const wchar_t* label, const wchar_t* itemLabel,
               const common::ItemDescriptor& items) {
    auto* array = new common::ArrayFieldDescriptor(&field, label, itemLabel, &items, 2);
    Add(array);
    for (auto& element : field) array->Add(new D(&element, D::Label(element)));
  }
  // A fixed array of count records (flags 3), element i labelled labels[i].
  template <class D>
  void Fixed(typename D::Record* first, std::size_t count, const wchar_t* label, const wchar_t* itemLabel,
             const common::ItemDescriptor& items, const wchar_t* const* labels) {
    auto* array = new common::ArrayFieldDescriptor(first, label, itemLabel, &items, 3);
    Add(array);
    for (std::size_t i = 0; i < count; ++i) array->Add(new D(first + i, labels[i]));
  }

 private:
  common::StructFieldDescriptor& target_;
};

// Appends rows to the tree a base class made (a structure) and hands it on; the tree is freed when
// filling fails.
template <class Fill>
common::FieldDescriptor* Extend(common::FieldDescriptor* tree, Fill fill) {
  std::unique_ptr<common::FieldDescriptor> owned(tree);
  Rows rows(static_cast<common::StructFieldDescriptor&>(*owned));
  fill(rows);
  return owned.release();
}

}  // namespace descriptors
}  // namespace objects
