#pragma once
// Reflection records through which an editing front end shows and changes the fields of an object.
// A record names one value, says what kind of value it is (a type code) and points at it; structure
// and array records own the records of their members and elements, so a tree describes an object.
// Records hold plain addresses: the described object must outlive the tree.
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace common {

class FieldDescriptor {
 public:
  // Type codes. Codes from 1000 up belong to kinds that other subsystems define for themselves.
  enum : int {
    IntType = 1,
    FloatType = 2,
    StringType = 3,
    StaticType = 4,
    FileType = 5,
    EnumType = 6,
    StructType = 8,
    ArrayType = 9,
  };

  FieldDescriptor(void* data, int type, const std::wstring& name) : data(data), type(type), name(name) {}
  FieldDescriptor(const FieldDescriptor&) = delete;
  FieldDescriptor& operator=(const FieldDescriptor&) = delete;
  virtual ~FieldDescriptor() = default;

  // Points the record at another value of the same kind.
  virtual void SetData(void* newData) { data = newData; }

  void* data;
  int type;
  std::wstring name;
};

// Read-only text: data is the address of a wide string.
class StaticFieldDescriptor : public FieldDescriptor {
 public:
  StaticFieldDescriptor(std::wstring* text, const std::wstring& name) : FieldDescriptor(text, StaticType, name) {}
  static StaticFieldDescriptor* Create(std::wstring* text, const std::wstring& name);

  virtual std::wstring GetText() const { return *static_cast<const std::wstring*>(data); }
};

// A value of type T shown as it is stored; derived kinds show a converted working copy instead.
template <class T, int Code>
class ValueFieldDescriptor : public FieldDescriptor {
 public:
  ValueFieldDescriptor(T* value, const std::wstring& name) : FieldDescriptor(value, Code, name) {}
  static ValueFieldDescriptor* Create(T* value, const std::wstring& name) {
    return new ValueFieldDescriptor(value, name);
  }

  // The value in the form the editor shows.
  virtual T* GetValue() { return static_cast<T*>(data); }
  // Stores a value given in shown form into the field.
  virtual void SetValue(const T& value) { *static_cast<T*>(data) = value; }
};

using StringFieldDescriptor = ValueFieldDescriptor<std::wstring, FieldDescriptor::StringType>;

// A number with the step an editor applies and limits that are information for the editor only:
// SetValue does not clamp.
template <class T, int Code>
class NumericFieldDescriptor : public ValueFieldDescriptor<T, Code> {
 public:
  NumericFieldDescriptor(T* value, const std::wstring& name, T step = T(1),
                         T min = std::numeric_limits<T>::lowest(), T max = std::numeric_limits<T>::max())
      : ValueFieldDescriptor<T, Code>(value, name), step(step), min(min), max(max) {}
  static NumericFieldDescriptor* Create(T* value, const std::wstring& name, T step, T min, T max) {
    return new NumericFieldDescriptor(value, name, step, min, max);
  }

  T step;
  T min;
  T max;
};

using IntFieldDescriptor = NumericFieldDescriptor<int, FieldDescriptor::IntType>;
using FloatFieldDescriptor = NumericFieldDescriptor<float, FieldDescriptor::FloatType>;

// A float shown divided by a scale: shown = stored / scale, stored = scale x shown.
class ScaledFieldDescriptor : public FloatFieldDescriptor {
 public:
  ScaledFieldDescriptor(float* value, const std::wstring& name, float scale, float step, float min, float max)
      : FloatFieldDescriptor(value, name, step, min, max), scale(scale) {}
  static ScaledFieldDescriptor* Create(float* value, const std::wstring& name, float scale, float step, float min,
                                       float max);

  float* GetValue() override;
  void SetValue(const float& value) override;

  float scale;
  float shown = 0.0f;
};

// The name of a file in a data folder, with the file-dialog filter the editor offers
// ("Desc files (*.dsc)|*.dsc||").
class FileFieldDescriptor : public ValueFieldDescriptor<std::wstring, FieldDescriptor::FileType> {
 public:
  FileFieldDescriptor(std::wstring* value, const std::wstring& name, const std::wstring& folder,
                      const std::wstring& filter, const std::wstring& extra, int option)
      : ValueFieldDescriptor(value, name), folder(folder), filter(filter), extra(extra), option(option) {}
  static FileFieldDescriptor* Create(std::wstring* value, const std::wstring& name, const std::wstring& folder,
                                     const std::wstring& filter, const std::wstring& extra, int option);

  std::wstring folder;
  std::wstring filter;
  std::wstring extra;
  int option;
};

// An int chosen from a table of named values. The table is static data of its user; the record
// does not own it.
class EnumFieldDescriptor : public ValueFieldDescriptor<int, FieldDescriptor::EnumType> {
 public:
  struct Entry {
    int value;
    std::wstring name;
  };

  EnumFieldDescriptor(void* value, const std::wstring& name, const Entry* tableBegin, const Entry* tableEnd)
      : ValueFieldDescriptor(static_cast<int*>(value), name), tableBegin(tableBegin), tableEnd(tableEnd) {}
  static EnumFieldDescriptor* Create(int* value, const std::wstring& name, const Entry* tableBegin,
                                     const Entry* tableEnd);

  const Entry* tableBegin;
  const Entry* tableEnd;
};

// A bool shown as the choice "false" (0) or "true" (1).
class BoolFieldDescriptor : public EnumFieldDescriptor {
 public:
  BoolFieldDescriptor(bool* value, const std::wstring& name);
  static BoolFieldDescriptor* Create(bool* value, const std::wstring& name);

  // The process-wide table {0 "false", 1 "true"}.
  static const Entry* NamesBegin();
  static const Entry* NamesEnd();

  int* GetValue() override;
  void SetValue(const int& value) override;

  int working;
};

// A structure: data is its base address and every member's data an address inside it.
class StructFieldDescriptor : public FieldDescriptor {
 public:
  StructFieldDescriptor(void* structure, const std::wstring& name) : FieldDescriptor(structure, StructType, name) {}
  ~StructFieldDescriptor() override { Destroy(); }

  // Appends a member and takes ownership of it.
  void Add(FieldDescriptor* member) { members.emplace_back(member); }
  // Deletes every member.
  void Destroy() { members.clear(); }

  // Moves the whole tree to another structure of the same type: every member keeps its offset.
  void SetData(void* newData) override;

  std::vector<std::unique_ptr<FieldDescriptor>> members;
};

// How an editor addresses, inserts and removes the elements of one kind of container. Instances are
// process-wide statics of their users and are never owned by the records that use them.
class ItemDescriptor {
 public:
  virtual ~ItemDescriptor() = default;
  virtual void* GetElement(void* container, std::size_t index) const = 0;
  // Inserts a default element before index (at the end when index is past it) and returns a new
  // record of it, owned by the caller; null when the container cannot grow.
  virtual FieldDescriptor* InsertElement(void* container, std::size_t index, const std::wstring& name) const = 0;
  // Erases the element; an index past the end changes nothing.
  virtual void RemoveElement(void* container, std::size_t index) const = 0;
  // The number of elements, or the largest size_t where the container does not know it (fixed arrays).
  virtual std::size_t ElementCount(void* /*container*/) const { return static_cast<std::size_t>(-1); }
};

// A container: data is its address, items the records of its elements in element order.
class ArrayFieldDescriptor : public FieldDescriptor {
 public:
  ArrayFieldDescriptor(void* container, const std::wstring& name, const std::wstring& itemName,
                       const ItemDescriptor* itemDescriptor, int option)
      : FieldDescriptor(container, ArrayType, name),
        option(option),
        itemName(itemName),
        itemDescriptor(itemDescriptor) {}

  // Appends an element record and takes ownership of it.
  void Add(FieldDescriptor* item) { items.emplace_back(item); }

  // Points the array at another container and rebinds every element record to it. The number of
  // records does not change while the container holds at least as many elements; records past the
  // end of a shorter one are dropped, as they would point outside it.
  void SetData(void* newData) override;
  void Rebind();

  int option;
  std::vector<std::unique_ptr<FieldDescriptor>> items;
  std::wstring itemName;
  const ItemDescriptor* itemDescriptor;
};

namespace FieldDescriptorHelper {

// Elements of a std::vector<T>, each described by an ElementDescriptor built on (T*, name).
template <class T, class ElementDescriptor>
class VectorItemDescriptor : public ItemDescriptor {
 public:
  void* GetElement(void* container, std::size_t index) const override {
    return &(*static_cast<std::vector<T>*>(container))[index];
  }
  FieldDescriptor* InsertElement(void* container, std::size_t index, const std::wstring& name) const override {
    auto& elements = *static_cast<std::vector<T>*>(container);
    if (index > elements.size()) index = elements.size();
    auto inserted = elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(index), NewElement());
    return Describe(&*inserted, name);
  }
  void RemoveElement(void* container, std::size_t index) const override {
    auto& elements = *static_cast<std::vector<T>*>(container);
    if (index < elements.size()) elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(index));
  }
  std::size_t ElementCount(void* container) const override {
    return static_cast<std::vector<T>*>(container)->size();
  }

 protected:
  virtual T NewElement() const { return T(); }
  virtual FieldDescriptor* Describe(T* element, const std::wstring& name) const {
    return new ElementDescriptor(element, name);
  }
};

using StringItemDescriptor = VectorItemDescriptor<std::wstring, StringFieldDescriptor>;

// File names in a vector of strings; new elements get records with these file settings.
class FileItemDescriptor : public StringItemDescriptor {
 public:
  FileItemDescriptor(const std::wstring& folder, const std::wstring& filter, const std::wstring& extra, int option)
      : folder(folder), filter(filter), extra(extra), option(option) {}

  std::wstring folder;
  std::wstring filter;
  std::wstring extra;
  int option;

 protected:
  FieldDescriptor* Describe(std::wstring* element, const std::wstring& name) const override;
};

// Numbers in a vector; new elements start at min.
template <class T, int Code>
class NumericItemDescriptor : public VectorItemDescriptor<T, NumericFieldDescriptor<T, Code>> {
 public:
  NumericItemDescriptor(T step, T min, T max) : step(step), min(min), max(max) {}

  T step;
  T min;
  T max;

 protected:
  T NewElement() const override { return min; }
  FieldDescriptor* Describe(T* element, const std::wstring& name) const override {
    return NumericFieldDescriptor<T, Code>::Create(element, name, step, min, max);
  }
};

using IntItemDescriptor = NumericItemDescriptor<int, FieldDescriptor::IntType>;
using FloatItemDescriptor = NumericItemDescriptor<float, FieldDescriptor::FloatType>;

// Elements of a fixed array: the container is a variable holding the address of the first element.
// Fixed arrays neither grow nor shrink, so no element record is ever made here.
template <class T, class ElementDescriptor = void>
class ArrayItemDescriptor : public ItemDescriptor {
 public:
  void* GetElement(void* container, std::size_t index) const override {
    return *static_cast<T**>(container) + index;
  }
  FieldDescriptor* InsertElement(void*, std::size_t, const std::wstring&) const override { return nullptr; }
  void RemoveElement(void*, std::size_t) const override {}
};

// The shared instances: ints (step 1, the full int range), floats (step 1, the full float range),
// strings, and file names with empty settings.
const IntItemDescriptor& SharedIntItemDescriptor();
const FloatItemDescriptor& SharedFloatItemDescriptor();
const StringItemDescriptor& SharedStringItemDescriptor();
const FileItemDescriptor& SharedFileItemDescriptor();

}  // namespace FieldDescriptorHelper

extern template class ValueFieldDescriptor<std::wstring, FieldDescriptor::StringType>;
extern template class ValueFieldDescriptor<std::wstring, FieldDescriptor::FileType>;
extern template class ValueFieldDescriptor<int, FieldDescriptor::IntType>;
extern template class ValueFieldDescriptor<float, FieldDescriptor::FloatType>;
extern template class ValueFieldDescriptor<int, FieldDescriptor::EnumType>;
extern template class NumericFieldDescriptor<int, FieldDescriptor::IntType>;
extern template class NumericFieldDescriptor<float, FieldDescriptor::FloatType>;

}  // namespace common
