/*
 * Builds a temporary directory tree for one test, mounts it as the virtual folders the descriptor
 * cache reads, and writes test files into it. The cache and the root context are process-wide, so
 * two of these objects must not be in use at once. Files are written straight to disk, past the
 * cache: a name already cached keeps its old content until it is released or cleared.
 */
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Descs/descs/DescCache.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"

namespace descs::testing {

// A fresh data tree per test with the "Descs/" and "Scripts" mounts, and an initialised, empty
// descriptor cache reading from it.
class DescFolder {
 public:
  // Must run inside a test, since current_test_info() is null elsewhere.
  explicit DescFolder(bool xmlFiles = true) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test's names keep test programs running side by side out of each
    // other's folders.
    root_ = std::filesystem::temp_directory_path() /
            ("descs-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    // Clears what an earlier run that ended early may have left under the same name.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Descs");
    std::filesystem::create_directories(root_ / "Scripts");
    std::filesystem::create_directories(root_ / "ScriptData");
    auto table = poly::CreateRootContext();
    table->Mount(L"Descs/", poly::PolyContext_Impl_CRT::Create((root_ / "Descs").wstring()));
    table->Mount(L"Scripts", poly::PolyContext_Impl_CRT::Create((root_ / "Scripts").wstring()));
    table->Mount(L"ScriptData/", poly::PolyContext_Impl_CRT::Create((root_ / "ScriptData").wstring()));
    Cache().ClearCache();
    // Has to follow the mounts: without them Initialize throws path_not_found_error.
    Cache().Initialize(xmlFiles);
  }
  ~DescFolder() {
    Cache().ClearCache();
    std::filesystem::remove_all(root_);
  }
  // A copy would delete the same folder a second time, or while the other still uses it.
  DescFolder(const DescFolder&) = delete;
  DescFolder& operator=(const DescFolder&) = delete;

  static DescCache& Cache() { return DescCache::Instance(); }

  // The path is not checked, so ".." can lead out of a mount, which tests use on purpose.
  std::filesystem::path Path(const std::string& relative) const { return root_ / relative; }

  void WriteBytes(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories(Path(relative).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test reads it.
    std::ofstream(Path(relative), std::ios::binary) << bytes;
  }
  // Text as UTF-8, as the game's files are.
  void WriteText(const std::string& relative, const std::wstring& text) const {
    WriteBytes(relative, common::WideToNarrow(text, 65001));
  }
  void WriteDesc(const std::string& name, const BasicDesc& desc) const {
    std::stringbuf xml;
    WriteDescXml(xml, desc);
    WriteBytes("Descs/" + name, xml.str());
  }

 private:
  std::filesystem::path root_;
};

}  // namespace descs::testing
