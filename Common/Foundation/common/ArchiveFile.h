#pragma once
// Archive files: a serialization archive on a file of the virtual file system (or on any byte
// buffer), opened with the library's standard header (flags 0). Binary files hold the library's
// binary encoding; XML files are wide text stored as UTF-8.
#include <iosfwd>
#include <memory>
#include <string>

#include <boost/archive/archive_exception.hpp>

#include "Foundation/common/ArchiveFwd.h"
#include "Foundation/poly/PolyContext.h"

namespace common {

// A damaged or unreadable archive: the library's error (its code kept, so handlers of the
// library's exception still catch it) with the name of the file it came from.
class archive_error : public boost::archive::archive_exception {
 public:
  archive_error(const std::wstring& path, exception_code code, const std::string& detail);
  archive_error(const archive_error& other);
  ~archive_error() override;

  const char* what() const noexcept override;
  // "path: detail", wide.
  std::wstring message() const;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  std::string text_;
};

// For catch blocks around archive reads and writes: raises archive_error on the path when the
// exception in flight comes from the archive library, or is a length error or exhausted memory
// (what a size read out of a damaged file causes); any other exception goes on unchanged.
[[noreturn]] void RethrowArchiveError(const std::wstring& path);

// One archive with the stream it works on. The archive member is what callers read from or write
// to. Destruction ends the archive (an XML output archive then writes its closing element),
// flushes and closes the file; Close does the same and reports a write that failed.
template <class Archive>
class ArchiveFile {
 public:
  // The file `path` of the context, opened for reading (input archives) or written (output
  // archives). An output archive writes a new file beside the old one and puts it in its place only
  // when it ends without error (Close, or destruction other than by an exception): a save that fails
  // leaves the old file as it was. A file that does not open raises the context's error
  // (common::path_not_found_error, common::file_open_error on the native name); a header that
  // does not read raises archive_error. Without a context, the root confined to the mounts: reaching
  // the whole machine ("FS") takes a context that allows it.
  explicit ArchiveFile(const std::wstring& path, const poly::PolyContext& context = poly::PolyContext().Confined());
  ArchiveFile(const poly::PolyContext& context, const std::wstring& path) : ArchiveFile(path, context) {}
  // On bytes owned by the caller; `name` names them in errors.
  ArchiveFile(std::streambuf& bytes, const std::wstring& name);
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  ~ArchiveFile();

  // Ends the archive. Output: writes out everything still buffered and raises
  // common::read_write_error on the path when some of it could not be written. XML input: raises
  // archive_error when the archive's end does not follow (all items must have been read). The
  // archive is gone afterwards.
  void Close();
  // XML input: raises archive_error unless the next item is the element `name`; the reader itself
  // checks the names of nested items only. Other archives carry no names.
  void ExpectItem(const char* name);
  const std::wstring& Path() const;

 private:
  struct Members;
  std::unique_ptr<Members> members_;

 public:
  Archive& archive;
};

using XmlOArchiveFile = ArchiveFile<boost::archive::xml_woarchive>;
using XmlIArchiveFile = ArchiveFile<common::xml_wiarchive>;
using BinaryOArchiveFile = ArchiveFile<boost::archive::binary_oarchive>;
using BinaryIArchiveFile = ArchiveFile<common::binary_iarchive>;

extern template class ArchiveFile<boost::archive::xml_woarchive>;
extern template class ArchiveFile<common::xml_wiarchive>;
extern template class ArchiveFile<boost::archive::binary_oarchive>;
extern template class ArchiveFile<common::binary_iarchive>;

}  // namespace common
