#pragma once
// Everything a serializing source needs: the four archives, name-value pairs, the standard
// containers and strings, class export, counted pointers and the archive files.
#include "Foundation/common/BinaryIArchive.h"
#include <boost/archive/binary_oarchive.hpp>
#include "Foundation/common/XmlWIArchive.h"
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/SerializeIntrusivePtr.h"

namespace common {

// The library reads records of any class version and leaves the check to the class: a record
// newer than the code would be read with the wrong layout. Raises the library's
// unsupported_class_version for such a record.
void CheckClassVersion(unsigned int fileVersion, unsigned int knownVersion, const char* className);

// Write or read one item of an archive file; a failure of the archive names the file.
template <class Archive, class T>
void SaveItem(ArchiveFile<Archive>& file, const char* name, const T& value) {
  try {
    file.archive << boost::serialization::make_nvp(name, value);
  } catch (...) {
    RethrowArchiveError(file.Path());
  }
}

template <class Archive, class T>
void LoadItem(ArchiveFile<Archive>& file, const char* name, T& value) {
  try {
    file.ExpectItem(name);
    file.archive >> boost::serialization::make_nvp(name, value);
  } catch (...) {
    RethrowArchiveError(file.Path());
  }
}

// The common use: one object as the one item `name` of the file `path`. Failures of the archive
// name the path; a save whose bytes did not all reach the file raises common::read_write_error.
// File is one of XmlOArchiveFile, BinaryOArchiveFile (save) or XmlIArchiveFile, BinaryIArchiveFile
// (load). Without a context, the root confined to the mounts (see ArchiveFile).
template <class File, class T>
void SaveArchive(const T& value, const char* name, const std::wstring& path,
                 const poly::PolyContext& context = poly::PolyContext().Confined()) {
  File file(path, context);
  SaveItem(file, name, value);
  file.Close();
}

template <class File, class T>
void LoadArchive(T& value, const char* name, const std::wstring& path,
                 const poly::PolyContext& context = poly::PolyContext().Confined()) {
  File file(path, context);
  LoadItem(file, name, value);
  file.Close();
}

}  // namespace common
