#pragma once
#include <exception>
#include <string>
#include <type_traits>

#include "Foundation/common/Format.h"

namespace common {

// Where a fatal error was raised.
struct SourceLocation {
  std::wstring file;
  int line = 0;
};

#define COMMON_WIDEN_IMPL(text) L##text
#define COMMON_WIDEN(text) COMMON_WIDEN_IMPL(text)
// The location of the raise, for common::failure.
#define COMMON_HERE (::common::SourceLocation{COMMON_WIDEN(__FILE__), __LINE__})

// Base of every exception of the program: a wide message, and a narrow copy made on first use by what().
class exception : public std::exception {
 public:
  explicit exception(const std::wstring& message);
  explicit exception(const wchar_t* message);
  exception(const exception& other);
  exception& operator=(const exception& other);
  ~exception() override;

  // Never throws: a message that cannot be converted narrows with '?' in place of what it cannot encode.
  const char* what() const noexcept override;
  virtual std::wstring message() const;

 protected:
  // Called when the message changes, so that what() converts it again.
  void ResetNarrowText() { narrowText_.clear(); }

 private:
  std::wstring message_;
  mutable std::string narrowText_;
};

// An exception whose text is a formatter with bound arguments. Surplus arguments are ignored and
// arguments never bound print as nothing.
class formated_exception : public exception {
 public:
  explicit formated_exception(const std::wstring& text);
  formated_exception(const formated_exception& other);
  formated_exception& operator=(const formated_exception&) = delete;

  std::wstring message() const override;

  // Binds the next argument. The free operator% below keeps the static type of the exception, so
  // that `throw failure(...) % name` throws a failure and not its base.
  template <class T>
  void Bind(const T& value) {
    ResetNarrowText();
    format_ % value;
  }

 private:
  format format_;
};

template <class E, class T, class = std::enable_if_t<std::is_base_of_v<formated_exception, std::decay_t<E>>>>
std::decay_t<E>& operator%(E&& e, const T& value) {
  e.Bind(value);
  return e;
}

// The ordinary fatal error. Its message starts with "file(line): ".
class failure : public formated_exception {
 public:
  failure(const SourceLocation& location, const std::wstring& text);
  explicit failure(const std::wstring& text);
};

// A failed file-system operation on a path: "path (reason)".
class io_error : public exception {
 public:
  explicit io_error(const std::wstring& path);
  io_error(const io_error& other);

  std::wstring message() const override;
  virtual const wchar_t* reason() const = 0;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

#define COMMON_IO_ERROR(name)                                      \
  class name : public io_error {                                   \
   public:                                                         \
    explicit name(const std::wstring& path) : io_error(path) {}    \
    const wchar_t* reason() const override;                        \
  };

COMMON_IO_ERROR(file_open_error)
COMMON_IO_ERROR(read_write_error)
COMMON_IO_ERROR(unsupported_error)
COMMON_IO_ERROR(path_not_found_error)
COMMON_IO_ERROR(access_violation_error)
COMMON_IO_ERROR(unknown_error)

#undef COMMON_IO_ERROR

}  // namespace common
