#pragma once
// Helpers of the file-system tests: temporary folders, listings, error paths and a do-nothing context.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <utility>
#include <vector>

#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContext.h"

namespace testing_support {

// A fresh folder below the system's temporary folder, removed with its contents at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "polyfs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& Path() const { return path_; }
  // The folder as a native-context root: wide, ending with '/'.
  std::wstring Root() const { return common::NarrowToWide((path_.string() + "/").c_str()); }
  std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

  // Writes a file (making its folders) and returns its path.
  std::filesystem::path Write(const std::string& relative, const std::string& content = std::string()) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  void MakeFolder(const std::string& relative) const { std::filesystem::create_directories(path_ / relative); }
  std::string Read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void MakeReadOnly(const std::string& relative) const { ::chmod((path_ / relative).c_str(), 0444); }

 private:
  std::filesystem::path path_;
};

using Entries = std::vector<std::pair<std::wstring, bool>>;

// Names and folder flags of a callback listing.
inline Entries List(poly::PolyContext::Impl& context, bool recursive, const std::wstring& prefix = std::wstring()) {
  Entries entries;
  context.Enumerate([&](const poly::PolyContext::EnumValue& v) { entries.emplace_back(v.name, v.isDirectory); },
                    recursive, prefix);
  return entries;
}

// The path of the error the operation raises.
template <class Error, class F>
std::wstring ErrorPath(F&& operation) {
  try {
    operation();
  } catch (const Error& e) {
    return e.path();
  }
  ADD_FAILURE() << "no error raised";
  return std::wstring();
}

// A context that has nothing; test doubles override what they need.
class NullContext : public poly::PolyContext::Impl {
 public:
  boost::intrusive_ptr<poly::PolyContext::Impl> OpenContext(const poly::PolyPath&, bool) override { return this; }
  void Mount(const std::wstring&, const boost::intrusive_ptr<poly::PolyContext::Impl>&) override {}
  void Unmount(const std::wstring&) override {}
  bool IsFile(const poly::PolyPath&) override { return false; }
  bool IsDirectory(const poly::PolyPath&) override { return false; }
  boost::intrusive_ptr<poly::PolyStream::Impl> OpenStream(const poly::PolyPath&, int) override { return nullptr; }
  void Enumerate(poly::PolyContext::EnumCallback, bool, const std::wstring&) override {}
  void RemoveFile(const poly::PolyPath&) override {}
  void RemoveDirectory(const poly::PolyPath&) override {}
};

}  // namespace testing_support
