/*
 * Splits text into a list of components and lets each path view a range of that list through two
 * iterators. Tail moves the start of the range on the same list, while Append copies the range to
 * a new list and leaves other paths on the old one untouched. The iterators are good only while
 * the list lives, so a path holds the body together with its range.
 */
#include "Foundation/poly/PolyPath.h"

#include <iterator>

#include "Foundation/common/TextConversion.h"

namespace poly {

namespace {

boost::intrusive_ptr<PolyPath::Body> Parse(const std::wstring& text) {
  boost::intrusive_ptr<PolyPath::Body> body(new PolyPath::Body);
  std::size_t start = 0;
  // The loop runs one step past the last character, so the end of the text closes a component as a
  // separator does. In L"a//b" the second slash finds i and start both at 2 and adds nothing.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == L'/' || text[i] == L'\\') {
      if (i > start) body->components.emplace_back(text, start, i - start);
      start = i + 1;
    }
  }
  return body;
}

}  // namespace

PolyPath::PolyPath() : body_(new Body), first_(body_->components.begin()), end_(body_->components.end()) {}

PolyPath::PolyPath(const std::wstring& text)
    : body_(Parse(text)), first_(body_->components.begin()), end_(body_->components.end()) {}

PolyPath::PolyPath(const wchar_t* text) : PolyPath(common::ToWString(text)) {}

PolyPath::PolyPath(boost::intrusive_ptr<Body> body, const_iterator first, const_iterator end)
    : body_(std::move(body)), first_(first), end_(end) {}

PolyPath& PolyPath::operator=(const std::wstring& text) { return *this = PolyPath(text); }

PolyPath& PolyPath::operator=(const wchar_t* text) { return *this = PolyPath(text); }

std::wstring PolyPath::ToString(wchar_t separator) const { return ToString(std::wstring(1, separator)); }

std::wstring PolyPath::ToString(const std::wstring& separator) const {
  std::wstring text;
  for (auto i = first_; i != end_; ++i) {
    if (i != first_) text += separator;
    text += *i;
  }
  return text;
}

PolyPath PolyPath::Tail() const {
  if (IsEmpty()) return PolyPath();
  return PolyPath(body_, std::next(first_), end_);
}

PolyPath& PolyPath::Append(const std::wstring& component) {
  boost::intrusive_ptr<Body> body(new Body);
  // Only the visible range is copied, so a path made by Tail does not regain the components before
  // it.
  body->components.assign(first_, end_);
  body->components.push_back(component);
  return *this = PolyPath(body, body->components.begin(), body->components.end());
}

std::size_t PolyPath::Count() const { return static_cast<std::size_t>(std::distance(first_, end_)); }

PolyPath MakePath(const std::wstring& text) { return PolyPath(text); }

PolyPath MakePathFromCString(const char* text) { return PolyPath(common::NarrowToWide(text)); }

}  // namespace poly
