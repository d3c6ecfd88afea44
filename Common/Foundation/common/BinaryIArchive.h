#pragma once
// The binary input archive of every binary data file. It reads the library's binary format
// unchanged, but refuses what a damaged file could turn into a crash:
// - a collection count or string length larger than the whole input: the library sizes a container
//   from the count before reading a single element, so one damaged count in a small file would
//   otherwise allocate gigabytes;
// - a class id that is neither a class read so far nor the next new one, and a new id for a class
//   read before: the library indexes its table of classes with it (common/ClassIdCheck.h).
// Its pointer loads are checked (common/PointerLoad.h).
#include <cstddef>
#include <istream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/archive/binary_iarchive_impl.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>

#include "Foundation/common/ClassIdCheck.h"
#include "Foundation/common/CollectionLoad.h"
#include "Foundation/common/PointerLoad.h"

namespace common {

// What a byte buffer holds from its position on, read by seeking (the position is kept); the
// largest size_t when the buffer cannot seek.
std::size_t BytesLeft(std::streambuf& bytes);

class binary_iarchive
    : public boost::archive::binary_iarchive_impl<binary_iarchive, char, std::char_traits<char>>,
      public TrackedArchive {
  using Base = boost::archive::binary_iarchive_impl<binary_iarchive, char, std::char_traits<char>>;
  friend class boost::archive::detail::interface_iarchive<binary_iarchive>;
  friend class boost::archive::basic_binary_iarchive<binary_iarchive>;
  friend class boost::archive::load_access;

 public:
  explicit binary_iarchive(std::streambuf& bytes, unsigned int flags = 0);
  explicit binary_iarchive(std::istream& in, unsigned int flags = 0) : binary_iarchive(*in.rdbuf(), flags) {}

  // The most elements or characters one count may announce: the input's size in bytes (every element
  // takes at least one byte), or no limit when the input cannot tell its size.
  std::size_t CountLimit() const { return limit_; }

  using Base::load;
  // A stored bool is one byte, 0 or 1; the library would read any other byte into the bool itself.
  void load(bool& value);
  void load(std::string& text);
  void load(std::wstring& text);

  // Every object read and the static type of every pointer read pass here; the library gives each
  // new class the next id.
  void load_object(void* object, const boost::archive::detail::basic_iserializer& serializer);
  void register_basic_serializer(const boost::archive::detail::basic_iserializer& serializer);
  // Every pointer read, with its static type: hides the library's to check the class id it reads.
  const boost::archive::detail::basic_pointer_iserializer* load_pointer(
      void*& object, const boost::archive::detail::basic_pointer_iserializer* staticType,
      const boost::archive::detail::basic_pointer_iserializer* (*finder)(
          const boost::serialization::extended_type_info& type));

 protected:
  template <class T>
  void load_override(T& value) {
    Base::load_override(value);
  }
  void load_override(boost::serialization::collection_size_type& count);

 private:
  void vload(boost::archive::class_id_type& id) override;
  void vload(boost::archive::class_name_type& name) override;
  void ReadHeader();
  void CheckCount(std::size_t count) const;

  std::size_t limit_;
  ClassIdCheck classes_;
};

}  // namespace common

namespace common {

// Found by argument-dependent lookup in place of the library's vector reading (CollectionLoad.h).
// Vectors of numbers keep the library's block read: their count is bounded by the input's size.
template <class U, class Allocator, class = std::enable_if_t<!std::is_arithmetic_v<U>>>
void load(binary_iarchive& archive, std::vector<U, Allocator>& vector, const unsigned int version) {
  detail::LoadVector(archive, vector, version);
}

}  // namespace common

BOOST_SERIALIZATION_REGISTER_ARCHIVE(common::binary_iarchive)
BOOST_SERIALIZATION_USE_ARRAY_OPTIMIZATION(common::binary_iarchive)
