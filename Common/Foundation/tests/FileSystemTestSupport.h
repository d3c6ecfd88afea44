#pragma once
// Helpers of the file-system tests: listings, error paths and a do-nothing context.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Foundation/poly/PolyContext.h"
#include "TempFolder.h"

namespace testing_support {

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
