#pragma once
// The XML input archive of every XML data file. It reads the library's XML format unchanged, but
// refuses what a file edited by hand could turn into a crash:
// - a class id that is neither a class read so far nor the next new one, and a new id for a class
//   read before: the library indexes its table of classes with it (common/ClassIdCheck.h);
// - a collection count larger than the file: the library sizes a container from the count before
//   reading a single element.
// It also reads back the infinities and NaN that the XML writer writes as "inf" and "nan", which the
// library's reader cannot parse: a value a program can save must load again. Its pointer loads are
// checked (common/PointerLoad.h).
#include <cstddef>
#include <istream>
#include <limits>
#include <type_traits>
#include <vector>

#include <boost/archive/detail/register_archive.hpp>
// The library's header brings the reader we build on, and registers the library's own reader for
// every exported class of the translation unit; that reader is never used here, so keep it
// unregistered, or each exported class would need its serialize code built for it as well.
#pragma push_macro("BOOST_SERIALIZATION_REGISTER_ARCHIVE")
#undef BOOST_SERIALIZATION_REGISTER_ARCHIVE
#define BOOST_SERIALIZATION_REGISTER_ARCHIVE(Archive)
#include <boost/archive/xml_wiarchive.hpp>
#pragma pop_macro("BOOST_SERIALIZATION_REGISTER_ARCHIVE")
#include <boost/serialization/collection_size_type.hpp>

#include "Foundation/common/ClassIdCheck.h"
#include "Foundation/common/CollectionLoad.h"
#include "Foundation/common/PointerLoad.h"

namespace common {

class xml_wiarchive : public boost::archive::xml_wiarchive_impl<xml_wiarchive>, public TrackedArchive {
  using Base = boost::archive::xml_wiarchive_impl<xml_wiarchive>;
  friend class boost::archive::detail::interface_iarchive<xml_wiarchive>;
  friend class boost::archive::basic_xml_iarchive<xml_wiarchive>;
  friend class boost::archive::load_access;

 public:
  explicit xml_wiarchive(std::wistream& in, unsigned int flags = 0);
  ~xml_wiarchive() override;

  // Every object read and the static type of every pointer read pass here; the library gives each
  // new class the next id.
  void load_object(void* object, const boost::archive::detail::basic_iserializer& serializer);
  void register_basic_serializer(const boost::archive::detail::basic_iserializer& serializer);
  // Every pointer read, with its static type: hides the library's to check the class id it reads.
  const boost::archive::detail::basic_pointer_iserializer* load_pointer(
      void*& object, const boost::archive::detail::basic_pointer_iserializer* staticType,
      const boost::archive::detail::basic_pointer_iserializer* (*finder)(
          const boost::serialization::extended_type_info& type));

  // The most elements one count may announce; the file's size in bytes is a safe bound, since every
  // element takes at least one byte. Unlimited until set.
  void SetCountLimit(std::size_t limit) { limit_ = limit; }

  template <class T>
  void load(T& value) {
    Base::load(value);
  }
  void load(boost::serialization::collection_size_type& count);
  void load(float& value);
  void load(double& value);

  // Start and end an element, checking the end's name. The library's check reads past the end of
  // the expected name when the file's name is longer.
  void load_start(const char* name);
  void load_end(const char* name);

 private:
  void ReadHeader();
  void vload(boost::archive::class_id_type& id) override;
  void vload(boost::archive::class_name_type& name) override;

  ClassIdCheck classes_;
  std::size_t limit_ = std::numeric_limits<std::size_t>::max();
  unsigned int depth_ = 0;  // elements open
};

}  // namespace common

namespace common {

// Found by argument-dependent lookup in place of the library's vector reading (CollectionLoad.h).
template <class U, class Allocator, class = std::enable_if_t<!std::is_same_v<U, bool>>>
void load(xml_wiarchive& archive, std::vector<U, Allocator>& vector, const unsigned int version) {
  detail::LoadVector(archive, vector, version);
}

}  // namespace common

BOOST_SERIALIZATION_REGISTER_ARCHIVE(common::xml_wiarchive)
