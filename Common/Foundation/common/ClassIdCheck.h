#pragma once
// The class ids of our input archives, checked before the serialization library uses them.
//
// The library numbers the classes of a file in the order it meets them and indexes a table with the
// ids the file states. A pointer's record opens with a class id: one already known, or the next new
// one, followed for a polymorphic pointer by the class's export name. The library trusts the rest:
// an id past the next new one, or a "new" id for a class it numbered before (the same name twice, or a
// non-polymorphic pointer's own class again), makes it write past the end of its table. Each input
// archive keeps one of these and refuses such a file (boost::archive::archive_exception,
// input_stream_error), which the archive file turns into an error naming the file.
#include <set>

#include <boost/archive/detail/archive_serializer_map.hpp>
#include <boost/serialization/extended_type_info.hpp>

namespace boost {
namespace archive {
namespace detail {
class basic_iserializer;
class basic_pointer_iserializer;
}  // namespace detail
}  // namespace archive
}  // namespace boost

namespace common {

// The archive's pointer serializer of the class exported under the name; null when there is none.
template <class Archive>
const boost::archive::detail::basic_pointer_iserializer* FindPointerSerializer(const char* exportName) {
  const boost::serialization::extended_type_info* type = boost::serialization::extended_type_info::find(exportName);
  if (type == nullptr) return nullptr;
  return static_cast<const boost::archive::detail::basic_pointer_iserializer*>(
      boost::archive::detail::archive_serializer_map<Archive>::find(*type));
}

class ClassIdCheck {
 public:
  using Serializer = boost::archive::detail::basic_iserializer;
  using PointerSerializer = boost::archive::detail::basic_pointer_iserializer;
  // Finds the archive's pointer serializer of an exported class (null when the class has none for it).
  using Finder = const PointerSerializer* (*)(const char* exportName);

  // A class the library numbered: every object read and the static type of every pointer read.
  void Met(const Serializer& serializer) { classes_.insert(&serializer); }
  // A pointer read begins; its static type's serializer, null for an abstract type.
  void PointerRead(const PointerSerializer* staticType) {
    pointerType_ = staticType;
    expectName_ = false;
  }
  // The class id of the pointer read: one known, or the next new one when the class it names (by
  // its export name next, or the static type itself) is new.
  void IdRead(int id);
  // The export name that follows a new class id: it must name a class the archive can build and has
  // not numbered yet.
  void NameRead(const char* exportName, Finder find);

 private:
  std::set<const Serializer*> classes_;
  const PointerSerializer* pointerType_ = nullptr;
  bool expectName_ = false;
};

}  // namespace common
