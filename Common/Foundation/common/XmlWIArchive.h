#pragma once
// The XML input archive of every XML data file. It reads the library's XML format unchanged, but
// refuses a class id that is neither a class read so far nor the next new one: the library indexes
// its table of classes with it, and XML files are edited by hand.
#include <istream>
#include <set>

#include <boost/archive/detail/register_archive.hpp>
// The library's header brings the reader we build on, and registers the library's own reader for
// every exported class of the translation unit; that reader is never used here, so keep it
// unregistered, or each exported class would need its serialize code built for it as well.
#pragma push_macro("BOOST_SERIALIZATION_REGISTER_ARCHIVE")
#undef BOOST_SERIALIZATION_REGISTER_ARCHIVE
#define BOOST_SERIALIZATION_REGISTER_ARCHIVE(Archive)
#include <boost/archive/xml_wiarchive.hpp>
#pragma pop_macro("BOOST_SERIALIZATION_REGISTER_ARCHIVE")

namespace common {

class xml_wiarchive : public boost::archive::xml_wiarchive_impl<xml_wiarchive> {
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

 private:
  void vload(boost::archive::class_id_type& id) override;

  // The classes met so far: as many as the library has given ids.
  std::set<const boost::archive::detail::basic_iserializer*> classes_;
};

}  // namespace common

BOOST_SERIALIZATION_REGISTER_ARCHIVE(common::xml_wiarchive)
