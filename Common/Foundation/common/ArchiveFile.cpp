#include "Foundation/common/ArchiveFile.h"

#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "Foundation/common/BinaryIArchive.h"
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/iterators/dataflow_exception.hpp>
#include "Foundation/common/XmlWIArchive.h"
#include <boost/archive/xml_woarchive.hpp>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/common/Utf8StreamBuf.h"
#include "Foundation/poly/PolyStreamBuf.h"
#include "Platform/Text/CodePage.h"

namespace common {

archive_error::archive_error(const std::wstring& path, exception_code code, const std::string& detail)
    : boost::archive::archive_exception(code), path_(path), text_(platform::WideToUtf8Lossy(path) + ": " + detail) {}

archive_error::archive_error(const archive_error& other)
    : std::exception(other), boost::archive::archive_exception(other), path_(other.path_), text_(other.text_) {}

archive_error::~archive_error() = default;

const char* archive_error::what() const noexcept { return text_.c_str(); }

std::wstring archive_error::message() const {
  const std::optional<std::wstring> wide = platform::Utf8ToWide(text_);
  return wide ? *wide : path_;
}

void RethrowArchiveError(const std::wstring& path) {
  using boost::archive::archive_exception;
  try {
    throw;
  } catch (const archive_error&) {
    throw;
  } catch (const archive_exception& e) {
    throw archive_error(path, e.code, e.what());
  } catch (const boost::archive::iterators::dataflow_exception& e) {
    throw archive_error(path, archive_exception::other_exception, e.what());
  } catch (const std::length_error&) {
    // A count or length read from a damaged file asked for more than memory can hold.
    throw archive_error(path, archive_exception::input_stream_error, "size out of range");
  } catch (const std::bad_alloc&) {
    throw archive_error(path, archive_exception::other_exception, "out of memory");
  }
}

void CheckClassVersion(unsigned int fileVersion, unsigned int knownVersion, const char* className) {
  if (fileVersion > knownVersion) {
    throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_class_version, className);
  }
}

namespace {

// The XML input archive checks the end of its file when destroyed and raises when it is missing,
// which would end the program; it skips the check while an exception is in flight.
template <class Archive>
void DestroyQuietly(std::optional<Archive>& archive) {
  struct Unwind {};
  struct Destroyer {
    std::optional<Archive>& archive;
    ~Destroyer() { archive.reset(); }
  };
  try {
    Destroyer destroyer{archive};
    throw Unwind();
  } catch (const Unwind&) {
  }
}

std::size_t SkipSpace(const std::wstring& text) {
  const std::size_t at = text.find_first_not_of(L" \t\r\n");
  return at == std::wstring::npos ? text.size() : at;
}

template <class Archive>
struct Traits;

template <>
struct Traits<boost::archive::xml_woarchive> {
  static constexpr bool Output = true;
  static constexpr bool XmlInput = false;
  using Stream = std::wostream;
  using Concrete = boost::archive::xml_woarchive;
};
template <>
struct Traits<common::xml_wiarchive> {
  static constexpr bool Output = false;
  static constexpr bool XmlInput = true;
  using Stream = std::wistream;
  using Concrete = common::xml_wiarchive;
};
template <>
struct Traits<boost::archive::binary_oarchive> {
  static constexpr bool Output = true;
  static constexpr bool XmlInput = false;
  using Stream = void;
  using Concrete = boost::archive::binary_oarchive;
};
template <>
struct Traits<common::binary_iarchive> {
  static constexpr bool Output = false;
  static constexpr bool XmlInput = false;
  using Stream = void;
  using Concrete = common::binary_iarchive;
};

}  // namespace

// Declared in build order; destroyed in reverse: the archive first, then the streams, each
// flushing into the next.
template <class Archive>
struct ArchiveFile<Archive>::Members {
  using Stream = typename Traits<Archive>::Stream;
  static constexpr bool Text = !std::is_void_v<Stream>;

  Members(std::streambuf& bytes, const std::wstring& name) : path(name), bytes(&bytes) { Open(); }

  Members(const std::wstring& name, const poly::PolyContext& context)
      : path(name),
        file(context.OpenStream(poly::PolyPath(name),
                                Traits<Archive>::Output ? poly::PolyStreamDefs::Replace : poly::PolyStreamDefs::Read)),
        exceptionsAtOpen(std::uncaught_exceptions()) {
    if (!file) throw file_open_error(path);
    fileBytes.emplace(file);
    bytes = &*fileBytes;
    Open();
  }

  void Open() {
    try {
      if constexpr (Text) {
        const std::size_t size = Traits<Archive>::XmlInput ? BytesLeft(*bytes) : 0;
        text.emplace(*bytes);
        stream.emplace(&*text);
        archive.emplace(*stream, 0);
        if constexpr (Traits<Archive>::XmlInput) archive->SetCountLimit(size);
      } else {
        archive.emplace(*bytes, 0);
      }
    } catch (...) {
      RethrowArchiveError(path);
    }
  }

  // True when everything written reached the bytes underneath.
  bool Flush() {
    bool good = true;
    if constexpr (Text && Traits<Archive>::Output) {
      stream->flush();
      good = !stream->bad() && text->Good();
    }
    good = bytes->pubsync() == 0 && good;
    // The C runtime reports a full disk when its own buffer goes out.
    if (std::FILE* const native = file ? file.GetFile() : nullptr) good = std::fflush(native) == 0 && good;
    return good;
  }

  // XML input: whether the next text is the start of the element `name`.
  bool NextElementIs(const char* name) {
    const std::wstring expected = L"<" + std::wstring(name, name + std::strlen(name));
    const std::wstring next = text->Peek(expected.size() + 256);
    const std::size_t start = SkipSpace(next);
    if (next.compare(start, expected.size(), expected) != 0) return false;
    const std::size_t after = start + expected.size();
    return after < next.size() && std::wstring(L" \t\r\n/>").find(next[after]) != std::wstring::npos;
  }

  std::wstring path;
  poly::PolyStream file;
  // Destruction by an exception abandons the new file instead of putting it in place.
  int exceptionsAtOpen = 0;
  std::optional<poly::PolyStreamBuf> fileBytes;
  std::streambuf* bytes = nullptr;
  std::optional<Utf8StreamBuf> text;
  std::optional<std::conditional_t<Text, Stream, int>> stream;
  std::optional<typename Traits<Archive>::Concrete> archive;
};

template <class Archive>
ArchiveFile<Archive>::ArchiveFile(const std::wstring& path, const poly::PolyContext& context)
    : members_(new Members(path, context)), archive(*members_->archive) {}

template <class Archive>
ArchiveFile<Archive>::ArchiveFile(std::streambuf& bytes, const std::wstring& name)
    : members_(new Members(bytes, name)), archive(*members_->archive) {}

template <class Archive>
ArchiveFile<Archive>::~ArchiveFile() {
  if constexpr (Traits<Archive>::XmlInput) {
    // Items left unread are the caller's choice; Close checks the end.
    DestroyQuietly(members_->archive);
  }
  if constexpr (Traits<Archive>::Output) {
    // Left by an exception: what was written is incomplete, and the old file stays.
    if (std::uncaught_exceptions() > members_->exceptionsAtOpen) return;
  }
  try {
    Close();
  } catch (...) {
    // Nothing can be reported from here; callers that must know use Close.
  }
}

template <class Archive>
void ArchiveFile<Archive>::Close() {
  if (!members_->archive) return;
  if constexpr (Traits<Archive>::XmlInput) {
    const std::wstring rest = members_->text->Peek(64);
    const bool ended = rest.compare(SkipSpace(rest), 22, L"</boost_serialization>") == 0;
    DestroyQuietly(members_->archive);
    if (!ended) {
      throw archive_error(members_->path, boost::archive::archive_exception::input_stream_error, "archive not ended");
    }
  }
  if constexpr (Traits<Archive>::Output) {
    try {
      members_->archive.reset();
    } catch (...) {
      members_->file = poly::PolyStream();
      throw;
    }
    // A new file takes the old one's place only when all of it was written.
    const bool written = members_->Flush();
    if (!written || (members_->file && !members_->file.Commit())) {
      members_->file = poly::PolyStream();
      throw read_write_error(members_->path);
    }
  } else {
    members_->archive.reset();
  }
}

template <class Archive>
void ArchiveFile<Archive>::ExpectItem(const char* name) {
  if constexpr (Traits<Archive>::XmlInput) {
    // The reader checks the names of nested elements only.
    if (!members_->NextElementIs(name)) {
      throw archive_error(members_->path, boost::archive::archive_exception::other_exception,
                          std::string("expected the element ") + name);
    }
  } else {
    (void)name;
  }
}

template <class Archive>
const std::wstring& ArchiveFile<Archive>::Path() const {
  return members_->path;
}

template class ArchiveFile<boost::archive::xml_woarchive>;
template class ArchiveFile<common::xml_wiarchive>;
template class ArchiveFile<boost::archive::binary_oarchive>;
template class ArchiveFile<common::binary_iarchive>;

}  // namespace common
