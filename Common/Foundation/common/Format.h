#pragma once
#include <string>

#include <boost/format.hpp>

namespace common {

// The one wide printf-style message builder ("%s", "%d", "%02d", "%0.02f", "%%"), arguments bound
// with '%'. Binding too many arguments, taking the text before all are bound, or a malformed text
// raise the formatter's errors.
class format : public boost::basic_format<wchar_t> {
 public:
  explicit format(const wchar_t* text) : boost::basic_format<wchar_t>(text) {}
  explicit format(const std::wstring& text) : boost::basic_format<wchar_t>(text) {}
  format(const format&) = default;
  format& operator=(const format&) = default;
  virtual ~format() = default;

  template <class T>
  format& operator%(const T& value) {
    boost::basic_format<wchar_t>::operator%(value);
    return *this;
  }
};

// The format text that prints the given text as it stands: every '%' doubled.
std::wstring LiteralFormatText(const std::wstring& text);

}  // namespace common
