/*
 * Reads binary archives from a stream buffer and refuses damaged input before it can do harm. The
 * constructor measures the bytes left as limit_ and then reads the header; later, counts and text
 * lengths are held against that limit before memory is allocated for them. Class and pointer reads
 * are reported to classes_ on their way to or from the library's own reader. Failed checks raise
 * the library's archive_exception, which ArchiveFile turns into an error with the file's name
 * while opening.
 */
#include "Foundation/common/BinaryIArchive.h"

#include <limits>

#include <boost/archive/archive_exception.hpp>
#include "Foundation/common/ArchiveSerializerMapImpl.h"
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>

namespace boost {
namespace archive {
// The library defines these templates in its .ipp files and instantiates them for its own archives
// only, so this archive must do it here, inside the library's namespace.
template class detail::archive_serializer_map<common::binary_iarchive>;
template class basic_binary_iprimitive<common::binary_iarchive, char, std::char_traits<char>>;
template class basic_binary_iarchive<common::binary_iarchive>;
template class binary_iarchive_impl<common::binary_iarchive, char, std::char_traits<char>>;
}  // namespace archive
}  // namespace boost

namespace common {
// The size of what the buffer holds from its current position on; the position is kept.
std::size_t BytesLeft(std::streambuf& bytes) {
  constexpr auto unlimited = std::numeric_limits<std::size_t>::max();
  const auto in = std::ios_base::in;
  const std::streambuf::pos_type failed(std::streambuf::off_type(-1));
  const auto here = bytes.pubseekoff(0, std::ios_base::cur, in);
  if (here == failed) return unlimited;
  const auto end = bytes.pubseekoff(0, std::ios_base::end, in);
  // The seek back comes first in the condition so that it runs even when the seek to the end
  // failed. With the position at 40 and the end at 100 the result is 60; a buffer that cannot seek
  // gives no limit.
  if (bytes.pubseekpos(here, in) == failed || end == failed || end < here) return unlimited;
  return static_cast<std::size_t>(end - here);
}

// The base is told to skip the header in any case, because ReadHeader reads it instead; whether
// there is one depends on the caller's flags alone. The limit is taken before the header is read
// and so includes it.
binary_iarchive::binary_iarchive(std::streambuf& bytes, unsigned int flags)
    : Base(bytes, flags | boost::archive::no_header), limit_(BytesLeft(bytes)) {
  if ((flags & boost::archive::no_header) == 0) ReadHeader();
}

// The library's own header reader turns a missing version byte into a version number that its
// debug assertions abort on; this one reads the same header and reports a cut as damage.
void binary_iarchive::ReadHeader() {
  using boost::archive::archive_exception;
  std::string signature;
  *this >> signature;
  if (signature != boost::archive::BOOST_ARCHIVE_SIGNATURE()) throw archive_exception(archive_exception::invalid_signature);

  // The library version: one byte, followed by a zero byte from version 6 on (version 7 only
  // sometimes) on a little-endian machine such as ours.
  static_assert(BOOST_ENDIAN_LITTLE_BYTE, "binary data files are little-endian");
  const int version = m_sb.sbumpc();
  // Must come before the conversion to unsigned below, which would turn the end-of-file value into
  // a huge version.
  if (version == std::char_traits<char>::eof()) throw archive_exception(archive_exception::input_stream_error);
  // For version 7 the next byte is only looked at: 07 00 consumes both bytes, while 07 followed by
  // anything else leaves that byte for the next read.
  if (version == 6 || version >= 8 || (version == 7 && m_sb.sgetc() == 0)) m_sb.sbumpc();
  const boost::serialization::library_version_type libraryVersion(static_cast<unsigned>(version));
  if (boost::archive::BOOST_ARCHIVE_VERSION() < libraryVersion) throw archive_exception(archive_exception::unsupported_version);
  // Later reads depend on it, as the library chooses the encoding of ids and counts by this
  // version.
  set_library_version(libraryVersion);
  // Named in full to reach the init that checks the sizes of the native types and the byte order;
  // the archive's own init would read the signature again.
  boost::archive::basic_binary_iprimitive<binary_iarchive, char, std::char_traits<char>>::init();
}

void binary_iarchive::CheckCount(std::size_t count) const {
  // Compares elements with bytes, so it is a coarse bound: in an archive of 500 bytes a count of
  // 400 passes and 1,000,000 is refused.
  if (count > limit_) throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error,
                                                             "count larger than the archive");
}

void binary_iarchive::load_override(boost::serialization::collection_size_type& count) {
  Base::load_override(count);
  // Raised before the container's loader sees the count and makes room for it.
  CheckCount(count);
}

void binary_iarchive::load_object(void* object, const boost::archive::detail::basic_iserializer& serializer) {
  // Reported first, because reading the object can lead to further objects nested in it.
  classes_.Met(serializer);
  Base::load_object(object, serializer);
}

void binary_iarchive::register_basic_serializer(const boost::archive::detail::basic_iserializer& serializer) {
  classes_.Met(serializer);
  Base::register_basic_serializer(serializer);
}

const boost::archive::detail::basic_pointer_iserializer* binary_iarchive::load_pointer(
    void*& object, const boost::archive::detail::basic_pointer_iserializer* staticType,
    const boost::archive::detail::basic_pointer_iserializer* (*finder)(const boost::serialization::extended_type_info&)) {
  // Must precede the library's call, which reads the class id, and for some classes the name,
  // through the vload methods below.
  classes_.PointerRead(staticType);
  return Base::load_pointer(object, staticType, finder);
}

void binary_iarchive::vload(boost::archive::class_id_type& id) {
  Base::load_override(id);
  classes_.IdRead(id);
}

void binary_iarchive::vload(boost::archive::class_name_type& name) {
  Base::load_override(name);
  classes_.NameRead(name, &FindPointerSerializer<binary_iarchive>);
}

void binary_iarchive::load(bool& value) {
  unsigned char byte;
  load_binary(&byte, 1);
  // Read as a plain byte first, since a bool holding anything but 0 or 1 is undefined behaviour.
  if (byte > 1) throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error, "bad bool");
  value = byte != 0;
}

void binary_iarchive::load(std::string& text) {
  std::size_t length;
  load(length);
  CheckCount(length);
  text.resize(length);
  if (length > 0) load_binary(&text[0], length);
}

void binary_iarchive::load(std::wstring& text) {
  std::size_t length;
  load(length);
  // The length counts characters, so the limit is divided instead of multiplying the length, which
  // could overflow: 100 bytes allow 25 characters of 4 bytes. The largest possible count exceeds
  // any measured limit and so makes CheckCount raise.
  if (length > limit_ / sizeof(wchar_t)) CheckCount(std::numeric_limits<std::size_t>::max());
  text.resize(length);
  if (length > 0) load_binary(&text[0], length * sizeof(wchar_t));
}

}  // namespace common
