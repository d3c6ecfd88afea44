/*
 * Reads XML archives through the library's reader, with checks placed in front of what a file can
 * state. Class ids and names go to classes_ as they are read, counts are held against limit_, and
 * element ends are matched with the expected name. Real numbers take their own path through
 * LoadReal, which also knows infinities and NaN. Most failures surface as the library's archive
 * exceptions.
 */
#include "Foundation/common/XmlWIArchive.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/xml_archive_exception.hpp>
#include "Foundation/common/ArchiveSerializerMapImpl.h"
#include <boost/archive/impl/basic_xml_iarchive.ipp>
#include <boost/archive/impl/xml_wiarchive_impl.ipp>

namespace boost {
namespace archive {
// The library defines these templates in the .ipp files included above, so they must be
// instantiated here for our archive type.
template class detail::archive_serializer_map<common::xml_wiarchive>;
template class basic_xml_iarchive<common::xml_wiarchive>;
template class xml_wiarchive_impl<common::xml_wiarchive>;
}  // namespace archive
}  // namespace boost

namespace common {
namespace {

// A number's text runs to the next blank or the element's end tag.
template <class Real>
void LoadReal(std::wistream& in, Real& value) {
  using Limits = std::numeric_limits<Real>;
  in >> std::ws;
  // Characters are peeked before they are taken, so the `<` of the end tag stays in the stream for
  // load_end.
  std::wstring text;
  for (auto c = in.peek(); c != std::char_traits<wchar_t>::eof() && c != L'<' && !std::iswspace(c); c = in.peek())
    text.push_back(static_cast<wchar_t>(in.get()));
  const bool negative = !text.empty() && text[0] == L'-';
  // The sign is cut off only for the comparisons: "-inf" gives the magnitude "inf" and negative
  // infinity. Ordinary numbers are parsed from the full text, sign included.
  const std::wstring magnitude = text.substr(!text.empty() && (text[0] == L'-' || text[0] == L'+') ? 1 : 0);
  if (magnitude == L"inf") {
    value = negative ? -Limits::infinity() : Limits::infinity();
    return;
  }
  if (magnitude == L"nan") {
    value = negative ? -Limits::quiet_NaN() : Limits::quiet_NaN();
    return;
  }
  std::wistringstream parse(text);
  // The classic locale keeps the decimal point a point whatever the global locale is.
  parse.imbue(std::locale::classic());
  // The whole text must be a number: "1.5" loads, while "1.5x" and an empty element throw.
  if (!(parse >> value) || parse.peek() != std::char_traits<wchar_t>::eof())
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
}

}  // namespace

// With no_header the stream is taken to start at the data, and no version is read or checked.
xml_wiarchive::xml_wiarchive(std::wistream& in, unsigned int flags) : Base(in, flags) {
  if ((flags & boost::archive::no_header) == 0) ReadHeader();
}

// The library's own header reader takes any version number the file states, and its debug
// assertions abort on one beyond 16 bits; a version newer than ours is damage or a newer program.
void xml_wiarchive::ReadHeader() {
  gimpl->init(is);
  const unsigned int version = gimpl->rv.version;
  if (version > boost::archive::BOOST_ARCHIVE_VERSION())
    throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_version);
  set_library_version(boost::serialization::library_version_type(version));
}

xml_wiarchive::~xml_wiarchive() = default;

void xml_wiarchive::load_object(void* object, const boost::archive::detail::basic_iserializer& serializer) {
  // Recorded before the base call, because reading the object meets the classes of its members,
  // and ids follow the order in which classes are met.
  classes_.Met(serializer);
  Base::load_object(object, serializer);
}

void xml_wiarchive::register_basic_serializer(const boost::archive::detail::basic_iserializer& serializer) {
  classes_.Met(serializer);
  Base::register_basic_serializer(serializer);
}

void xml_wiarchive::load(boost::serialization::collection_size_type& count) {
  Base::load(count);
  // A count equal to the limit passes: with a limit of 1000, 1000 loads and 1001 throws before the
  // caller can size a container from it.
  if (count > limit_)
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error,
                                            "count larger than the archive");
}

void xml_wiarchive::load(float& value) { LoadReal(is, value); }
void xml_wiarchive::load(double& value) { LoadReal(is, value); }

void xml_wiarchive::load_start(const char* name) {
  Base::load_start(name);
  if (name != nullptr) ++depth_;
}

// A null name means no element was opened; load_start does not count it either, so depth_ stays
// balanced.
void xml_wiarchive::load_end(const char* name) {
  if (name == nullptr) return;
  if (!gimpl->parse_end_tag(get_is()))
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
  // The outermost element is not checked.
  if (--depth_ == 0) return;
  // This flag turns off only the name comparison; the end tag has been parsed and depth_ lowered
  // by now.
  if ((get_flags() & boost::archive::no_xml_tag_checking) != 0) return;
  const std::wstring& found = gimpl->rv.object_name;
  // Sizes are compared first, so std::equal never runs past the end of `name`.
  if (found.size() != std::strlen(name) || !std::equal(found.begin(), found.end(), name))
    throw boost::archive::xml_archive_exception(boost::archive::xml_archive_exception::xml_archive_tag_mismatch, name);
}

const boost::archive::detail::basic_pointer_iserializer* xml_wiarchive::load_pointer(
    void*& object, const boost::archive::detail::basic_pointer_iserializer* staticType,
    const boost::archive::detail::basic_pointer_iserializer* (*finder)(const boost::serialization::extended_type_info&)) {
  // The static type has to be known before the base call, which reads the pointer's class id and
  // so reaches vload.
  classes_.PointerRead(staticType);
  return Base::load_pointer(object, staticType, finder);
}

// The base call fills in `id` from the file first; only then is there a value to check.
void xml_wiarchive::vload(boost::archive::class_id_type& id) {
  Base::load_override(id);
  classes_.IdRead(id);
}

void xml_wiarchive::vload(boost::archive::class_name_type& name) {
  Base::load_override(name);
  classes_.NameRead(name, &FindPointerSerializer<xml_wiarchive>);
}

}  // namespace common
