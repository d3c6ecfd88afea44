/*
 * Reads and writes typed ini values, going through Load on each access, so no parsed settings are
 * kept between calls. A typed read turns its default into text and sends it down the same path as
 * a value from the file, which means ToText and Parse must agree on every type. Lists are split
 * into pieces that go through Parse one by one. Writes load the file, change one key and save the
 * result.
 */
#include "Foundation/common/IniFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include <boost/lexical_cast.hpp>

#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/debug/Trace.h"
#include "Platform/Ini/ProfileFile.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Text/QuotedText.h"

namespace common {
namespace {

// Every damaged line is reported once per process, not at every read of its file.
void ReportIssues(const std::wstring& file, const std::vector<platform::ProfileIssue>& issues) {
  // Guards the shared set only; the lock is released before the slower trace and log calls.
  static std::mutex lock;
  // Never freed: settings may still be read by destructors at exit.
  static auto* reported = new std::set<std::tuple<std::wstring, int, std::wstring>>;
  for (const platform::ProfileIssue& issue : issues) {
    {
      std::lock_guard<std::mutex> guard(lock);
      // The key is file, line and reason together, so the same damage is reported again if it
      // moves to another line.
      if (!reported->emplace(file, issue.line, issue.reason).second) continue;
    }
    // Issues without a positive line number concern the file as a whole and are reported without
    // one.
    if (issue.line > 0) {
      debug::trace(L"%s(%d): ini line skipped: %s\n") % file % issue.line % issue.reason;
      debug::LogFormat(common::format(L"%s(%d): ini line skipped: %s") % file % issue.line % issue.reason);
    } else {
      debug::trace(L"%s: ini file %s\n") % file % issue.reason;
      debug::LogFormat(common::format(L"%s: ini file %s") % file % issue.reason);
    }
  }
}

platform::ProfileFile Load(const std::wstring& file) {
  platform::ProfileFile profile = platform::ProfileFile::Load(file);
  ReportIssues(file, profile.Issues());
  return profile;
}

std::wstring Unquote(const std::wstring& value) {
  // The size check keeps a lone quote character from counting as both the opening and the closing
  // one. Only one layer comes off, and a mixed pair such as "a' stays as it is.
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// These overloads are picked by pointer type alone; Parse passes a null pointer that is never
// read.
const wchar_t* TypeName(int*) { return L"int"; }
const wchar_t* TypeName(float*) { return L"float"; }
const wchar_t* TypeName(bool*) { return L"bool"; }

}  // namespace

void IniFile::GetString(std::wstring& value, const std::wstring& key, const std::wstring& defaultValue) const {
  const auto found = Load(file).Find(section, key);
  // Only a value from the file loses its quotes; the default is returned as given.
  value = found ? Unquote(*found) : defaultValue;
}

std::wstring IniFile::getstring(const std::wstring& key, const std::wstring& defaultValue) const {
  std::wstring value;
  GetString(value, key, defaultValue);
  return value;
}

template <class T>
T IniFile::Parse(const std::wstring& key, const std::wstring& text) const {
  try {
    // A value may end with blanks (a quoted "0.25 "); one that begins with a blank is no value.
    const std::size_t end = text.find_last_not_of(L" \t");
    // Empty or all-blank text is passed on whole, so the cast rejects it and the caller gets
    // bad_value, not a silent zero.
    return boost::lexical_cast<T>(end == std::wstring::npos ? text : text.substr(0, end + 1));
  } catch (const boost::bad_lexical_cast&) {
    const std::wstring description =
        (format(L"%s [%s] %s: \"%s\" is not a %s") % platform::QuoteText(file, platform::BoxQuoteLength) % section % key %
         platform::QuoteText(text, platform::BoxQuoteLength) % TypeName(static_cast<T*>(nullptr)))
            .str();
    // The description is converted to UTF-8 because what() returns narrow characters.
    throw bad_value(typeid(T), platform::WideToUtf8Lossy(description));
  }
}

void IniFile::get(const std::wstring& key, int& value, int defaultValue) const {
  value = Parse<int>(key, getstring(key, ToText(defaultValue)));
}

void IniFile::get(const std::wstring& key, float& value, float defaultValue) const {
  value = Parse<float>(key, getstring(key, ToText(defaultValue)));
}

void IniFile::get(const std::wstring& key, bool& value, bool defaultValue) const {
  // The cast to bool takes numeric text such as "0" and "1"; the word "true" raises bad_value.
  value = Parse<bool>(key, getstring(key, ToText(defaultValue)));
}

void IniFile::get(const std::wstring& key, std::wstring& value, const std::wstring& defaultValue) const {
  GetString(value, key, defaultValue);
}

template <class T>
void IniFile::GetArray(const std::wstring& key, T* values, int count, const T* defaults) const {
  std::wstring defaultText;
  // Without defaults the fallback text is empty, so a missing key ends in the "incorrect number"
  // error below whenever count is above zero.
  if (defaults != nullptr) {
    for (int i = 0; i < count; ++i) {
      if (i != 0) defaultText += L", ";
      defaultText += ToText(defaults[i]);
    }
  }
  const std::wstring text = getstring(key, defaultText);

  int found = 0;
  std::size_t position = 0;
  while (position < text.size()) {
    // A run of separators counts as one, so "1,,2; 3" holds three values and no empty ones. A tab
    // is not a separator.
    const std::size_t begin = text.find_first_not_of(L",; ", position);
    if (begin == std::wstring::npos) break;
    // The last value has no separator after it; the search then gives npos, which min turns into
    // the end of the text.
    const std::size_t end = std::min(text.find_first_of(L",; ", begin), text.size());
    // Checked before storing, so a surplus value never lands past the end of the caller's array.
    if (found >= count) throw getarray_exception(L"Too much values in array!");
    values[found++] = Parse<T>(key, text.substr(begin, end - begin));
    position = end;
  }
  // The values read so far are already in the caller's array when this throws.
  if (found < count) throw getarray_exception(L"Number of values is incorrect (%d/%d)!") % found % count;
}

void IniFile::getarray(const std::wstring& key, int* values, int count, const int* defaults) const {
  GetArray(key, values, count, defaults);
}

void IniFile::getarray(const std::wstring& key, float* values, int count, const float* defaults) const {
  GetArray(key, values, count, defaults);
}

IniFile::write_error::write_error(std::wstring file, std::wstring cause)
    : failure(L"IniFile: Unable to set string"), file_(std::move(file)), cause_(std::move(cause)) {}

void IniFile::SetString(const std::wstring& key, const std::wstring& value) const {
  platform::ProfileFile profile = Load(file);
  // A refused name or value throws before Save is reached, leaving the file on disk as it was.
  if (!profile.Set(section, key, value)) {
    throw write_error(file, L"\"" + section + L"\"/\"" + key + L"\" cannot be written as given");
  }
  int error = 0;
  if (!profile.Save(file, &error)) throw write_error(file, platform::Utf8ToWideLossy(std::strerror(error)));
}

void IniFile::set(const std::wstring& key, int value) const { SetString(key, ToText(value)); }
void IniFile::set(const std::wstring& key, float value) const { SetString(key, ToText(value)); }
void IniFile::set(const std::wstring& key, bool value) const { SetString(key, ToText(value)); }

void IniFile::GetSectionNames(std::vector<std::wstring>& names) const { names = Load(file).SectionNames(); }

void IniFile::GetSection(std::vector<std::wstring>& lines) const { lines = Load(file).SectionLines(section); }

std::wstring IniFile::ToText(int value) { return std::to_wstring(value); }

// Digits, not words, because Parse<bool> must be able to read this text back.
std::wstring IniFile::ToText(bool value) { return value ? L"1" : L"0"; }

std::wstring IniFile::ToText(float value) {
  // The shortest general form that reads back as the same float: 0.1 stays "0.1".
  char buffer[32];
  // Nine significant digits are enough to identify any float, so the loop ends with a text that
  // reads back exactly. One third fails at seven digits and stops at eight with "0.33333334". NaN
  // never equals itself and needs its own test to stop.
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
    if (std::strtof(buffer, nullptr) == value || std::isnan(value)) break;
  }
  // Widening char by char is enough, as the number text is plain ASCII.
  return std::wstring(buffer, buffer + std::char_traits<char>::length(buffer));
}

}  // namespace common
