#pragma once
#include <list>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"

namespace poly {

// A path of the virtual file system: wide components, parsed once from text in which '/' and '\' both
// separate components (empty pieces dropped, nothing else changed: "." and ".." are plain components).
// The component list is shared and never changed, so Tail() copies nothing.
class PolyPath {
 public:
  using Components = std::list<std::wstring>;
  using const_iterator = Components::const_iterator;

  class Body : public common::basic_counted {
   public:
    Components components;
  };

  PolyPath();
  PolyPath(const std::wstring& text);  // NOLINT: paths are written as text everywhere
  PolyPath(const wchar_t* text);       // NOLINT
  PolyPath(boost::intrusive_ptr<Body> body, const_iterator first, const_iterator end);

  PolyPath& operator=(const std::wstring& text);
  PolyPath& operator=(const wchar_t* text);

  bool IsEmpty() const { return first_ == end_; }
  // Read only when the path is not empty.
  const std::wstring& First() const { return *first_; }
  // The components joined by the separator; empty for an empty path.
  std::wstring ToString(wchar_t separator) const;
  std::wstring ToString(const std::wstring& separator) const;
  // The path without its first component, on the same body; an empty path gives an empty path.
  PolyPath Tail() const;
  // Adds one component, taken as it is (not split at separators); the path moves to a new body.
  PolyPath& Append(const std::wstring& component);

  const_iterator begin() const { return first_; }
  const_iterator end() const { return end_; }
  std::size_t Count() const;

 private:
  boost::intrusive_ptr<Body> body_;
  const_iterator first_;
  const_iterator end_;
};

PolyPath MakePath(const std::wstring& text);
// Narrow text is UTF-8; text that is not raises std::bad_cast.
PolyPath MakePathFromCString(const char* text);

}  // namespace poly
