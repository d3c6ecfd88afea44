/*
 * Gives tests a scratch folder on disk that lives as long as the object, with helpers to write and
 * read files in it. The global TempFolder builds its folder name from the process and the running
 * test, while testing_support::TempFolder lets mkdtemp pick a unique one. Both delete the folder
 * with its contents in the destructor and cannot be copied, since two owners would delete the same
 * folder.
 */
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    // There is test info only while a test runs, so the object must be created inside a test or
    // its fixture.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("foundation-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    // Clears what an earlier run with the same process id and test name may have left.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::wstring Path(const std::string& name) const { return (path_ / name).wstring(); }
  void Write(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are in the file on
    // return.
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    // A missing file reads as an empty string, just as an empty one does.
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path path_;
};

// ---- The file-system tests' folder.
// A fresh folder below the system's temporary folder, removed with its contents at the end of the test.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "Foundation/common/TextConversion.h"

namespace testing_support {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "polyfs-XXXXXX").string();
    // mkdtemp replaces the X characters inside pattern itself, so pattern holds the real folder
    // name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    // The overload with an error code reports failure instead of throwing, which a destructor must
    // not do.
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

}  // namespace testing_support
