/*
 * Checks each class id and export name read from a file against the classes met so far; IdRead
 * must run before NameRead, because it decides through expectName_ whether the name is checked.
 */
#include "Foundation/common/ClassIdCheck.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/detail/basic_iserializer.hpp>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>

namespace common {

namespace {

[[noreturn]] void Refuse(const char* what) {
  throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error, what);
}

}  // namespace

void ClassIdCheck::IdRead(int id) {
  const int known = static_cast<int>(classes_.size());
  expectName_ = false;
  // With three classes known, 0 to 2 are known ids, 3 is the next new one and 4 is refused; -1 is
  // the library's null pointer tag.
  if (id < -1 || id > known) Refuse("bad class id");
  if (id != known) return;
  // A new class. Without a name it is the pointer's static type, which the library numbered before
  // reading the id.
  const bool named = pointerType_ == nullptr || pointerType_->get_basic_serializer().is_polymorphic();
  if (!named) Refuse("class numbered twice");
  expectName_ = true;
}

void ClassIdCheck::NameRead(const char* exportName, Finder find) {
  if (!expectName_) return;
  expectName_ = false;
  const PointerSerializer* found = exportName != nullptr && exportName[0] != '\0' ? find(exportName) : nullptr;
  if (found == nullptr) {
    throw boost::archive::archive_exception(boost::archive::archive_exception::unregistered_class, exportName);
  }
  // Only checks: the class joins classes_ through Met, which raises the next new id.
  if (classes_.count(&found->get_basic_serializer()) != 0) Refuse("class numbered twice");
}

}  // namespace common
