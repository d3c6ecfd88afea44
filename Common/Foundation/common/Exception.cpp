#include "Foundation/common/Exception.h"

#include "Foundation/common/TextConversion.h"
#include "Platform/Text/CodePage.h"

namespace common {

exception::exception(const std::wstring& message) : message_(message) {}
exception::exception(const wchar_t* message) : message_(message != nullptr ? message : L"") {}
exception::exception(const exception& other) : std::exception(other), message_(other.message()) {}

exception& exception::operator=(const exception& other) {
  if (this != &other) {
    message_ = other.message();
    narrowText_.clear();
  }
  return *this;
}

exception::~exception() = default;

std::wstring exception::message() const { return message_; }

const char* exception::what() const noexcept {
  if (narrowText_.empty()) {
    try {
      const std::wstring text = message();
      if (!text.empty()) {
        try {
          narrowText_ = WideToNarrow(text);
        } catch (const std::bad_cast&) {
          narrowText_ = platform::WideToUtf8Lossy(text);
        }
      }
    } catch (...) {
      // Out of memory while describing an error: say at least that there was one.
      return "exception";
    }
  }
  return narrowText_.c_str();
}

namespace {

format QuietFormat(const std::wstring& text) {
  format f(text);
  f.exceptions(boost::io::no_error_bits);
  return f;
}

// The location is text, not format: a '%' in the file's path must not take one of the text's arguments.
std::wstring LocatedText(const SourceLocation& location, const std::wstring& text) {
  return LiteralFormatText((format(L"%s(%d): ") % location.file % location.line).str()) + text;
}

}  // namespace

formated_exception::formated_exception(const std::wstring& text) : exception(L"unknown"), format_(QuietFormat(text)) {}

formated_exception::formated_exception(const formated_exception& other)
    : exception(L"unknown"), format_(other.format_) {}

// Boost.Format starts a new set of arguments when one is bound after str(): read a copy, so that
// binding can go on after the text was looked at.
std::wstring formated_exception::message() const { return format(format_).str(); }

failure::failure(const SourceLocation& location, const std::wstring& text)
    : formated_exception(LocatedText(location, text)) {}

failure::failure(const std::wstring& text) : formated_exception(text) {}

io_error::io_error(const std::wstring& path) : exception(L"unknown"), path_(path) {}
io_error::io_error(const io_error& other) : exception(other), path_(other.path_) {}

std::wstring io_error::message() const { return (format(L"%s (%s)") % path_ % reason()).str(); }

// Each reason is one process-wide constant text.
const wchar_t* file_open_error::reason() const { return L"FileOpen error"; }
const wchar_t* read_write_error::reason() const { return L"ReadWrite error"; }
const wchar_t* unsupported_error::reason() const { return L"Unsupported"; }
const wchar_t* path_not_found_error::reason() const { return L"Path not found"; }
const wchar_t* access_violation_error::reason() const { return L"Access violation"; }
const wchar_t* unknown_error::reason() const { return L"Unknown error"; }

}  // namespace common
