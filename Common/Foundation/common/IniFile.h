#pragma once
// Typed settings in ini files. Every read names a default: a missing file, section or key gives it.
// A present value is parsed whatever its text (it may end with blanks, not begin with one); one that
// is not a value of the wanted type raises IniFile::bad_value (a boost::bad_lexical_cast that names
// the file, section, key and text).
// Damaged lines are skipped and reported once to the debugger output and the log.
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "Foundation/common/Exception.h"

namespace common {

class IniFile {
 public:
  // The error of the list readers.
  class getarray_exception : public failure {
   public:
    explicit getarray_exception(const std::wstring& text) : failure(text) {}
  };

  class bad_value : public boost::bad_lexical_cast {
   public:
    bad_value(const std::type_info& target, std::string description)
        : boost::bad_lexical_cast(typeid(std::wstring), target), description_(std::move(description)) {}
    const char* what() const noexcept override { return description_.c_str(); }

   private:
    std::string description_;
  };

  explicit IniFile(const std::wstring& file = std::wstring()) : file(file) {}

  // Never fails: a missing file, section or key gives the default. One matching pair of quotes around
  // the value is taken off.
  void GetString(std::wstring& value, const std::wstring& key, const std::wstring& defaultValue) const;
  std::wstring getstring(const std::wstring& key, const std::wstring& defaultValue) const;

  void get(const std::wstring& key, int& value, int defaultValue) const;
  void get(const std::wstring& key, float& value, float defaultValue) const;
  void get(const std::wstring& key, bool& value, bool defaultValue) const;
  void get(const std::wstring& key, std::wstring& value, const std::wstring& defaultValue) const;

  // Reads exactly count values separated by ',', ';' or ' '. Throws getarray_exception for too many or
  // too few; the values before the surplus one are stored.
  void getarray(const std::wstring& key, int* values, int count, const int* defaults) const;
  void getarray(const std::wstring& key, float* values, int count, const float* defaults) const;

  // The error of the writers: the message is "IniFile: Unable to set string"; the file and why it
  // could not be written come with it, for the log line of whoever catches it.
  class write_error : public failure {
   public:
    write_error(std::wstring file, std::wstring cause);
    const std::wstring& File() const { return file_; }
    const std::wstring& Cause() const { return cause_; }

   private:
    std::wstring file_;
    std::wstring cause_;
  };

  // Throws write_error when the file cannot be written or the names or value could not be read back
  // as given (line breaks, '=' in a key, ...).
  void SetString(const std::wstring& key, const std::wstring& value) const;
  void set(const std::wstring& key, const std::wstring& value) const { SetString(key, value); }
  void set(const std::wstring& key, int value) const;
  void set(const std::wstring& key, float value) const;
  void set(const std::wstring& key, bool value) const;

  void GetSectionNames(std::vector<std::wstring>& names) const;
  // The lines "key=value" of the current section.
  void GetSection(std::vector<std::wstring>& lines) const;

  // Text forms of values, as read and written.
  static std::wstring ToText(int value);
  static std::wstring ToText(float value);
  static std::wstring ToText(bool value);

  std::wstring file;
  std::wstring section;

 private:
  template <class T>
  T Parse(const std::wstring& key, const std::wstring& text) const;
  template <class T>
  void GetArray(const std::wstring& key, T* values, int count, const T* defaults) const;
};

}  // namespace common
