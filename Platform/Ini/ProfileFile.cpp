/*
 * Keeps ini text as a list of lines, each with its raw bytes beside what was understood of it, so
 * an edit touches one line and the others are written back as they were read. Load reads the bytes
 * and Parse cuts them into lines, which AddLine sorts into kinds in file order, since an entry
 * belongs to the header before it. Entries refer to their header by its index in the list; lookups
 * go through that index, and Set must keep it right when it inserts. Text joins the lines again
 * and Save puts them on disk.
 */
#include "Platform/Ini/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <locale.h>

#include "Platform/Text/CodePage.h"

namespace platform {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f' || c == L'\r'; }

std::wstring Trim(std::wstring_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::wstring(text.substr(begin, end - begin));
}

// The C.UTF-8 locale knows the Unicode case mappings; the plain "C" locale only ASCII.
locale_t CaseLocale() {
  // newlocale gives null when the system lacks this locale; the static keeps that answer too, so
  // it is asked for only once.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
  return locale;
}

wchar_t FoldCase(wchar_t c) {
  // ASCII letters are folded by hand and need no locale. Without the locale, other characters stay
  // as they are and match only themselves.
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? wchar_t(c + (L'a' - L'A')) : c;
  const locale_t locale = CaseLocale();
  return locale != locale_t(nullptr) ? wchar_t(towlower_l(wint_t(c), locale)) : c;
}

// Appends to `bytes`. After a failure midway the part already read stays there, so the caller must
// go by the return value.
bool ReadWholeFile(const std::string& path, std::string& bytes, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Taken before close, which may set errno itself.
      error = errno;
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

// write may accept fewer bytes than it was given, so each round goes on from what is done. On
// false, errno still holds the reason, and Save reads it.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool HasLineBreak(const std::wstring& text) { return text.find_first_of(L"\r\n") != std::wstring::npos; }

}  // namespace

bool ProfileNamesEqual(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

ProfileFile ProfileFile::Load(const std::wstring& path) {
  const auto native = WideToUtf8(path);
  if (!native) {
    ProfileFile file;
    file.issues_.push_back({0, L"the file name cannot be converted to UTF-8"});
    return file;
  }
  std::string bytes;
  int error = 0;
  if (!ReadWholeFile(*native, bytes, error)) {
    ProfileFile file;
    // ENOTDIR means that a part of the path is no directory, so the file cannot exist either.
    if (error != ENOENT && error != ENOTDIR) {
      file.issues_.push_back({0, L"cannot be read: " + Utf8ToWide(std::strerror(error)).value_or(L"?")});
    }
    return file;
  }
  return Parse(bytes);
}

ProfileFile ProfileFile::Parse(std::string_view bytes) {
  ProfileFile file;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    file.bom_ = true;
    bytes.remove_prefix(3);
  }
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    if (newline == std::string_view::npos) {
      file.AddLine(bytes, "");
      break;
    }
    // For "a=1\r\n" the newline is at 4 and the '\r' at 3, so the line is the first 3 bytes and
    // its end is kept apart as "\r\n".
    const bool crlf = newline > 0 && bytes[newline - 1] == '\r';
    const std::size_t length = crlf ? newline - 1 : newline;
    file.AddLine(bytes.substr(0, length), crlf ? "\r\n" : "\n");
    bytes.remove_prefix(newline + 1);
  }
  return file;
}

// Stores every line, understood or not, so a line's number is its index plus one and Text can give
// all of them back. The current section and the broken-header flag carry over from one call to the
// next.
void ProfileFile::AddLine(std::string_view bytes, std::string_view end) {
  Line line;
  line.bytes = std::string(bytes);
  line.end = std::string(end);
  const int number = static_cast<int>(lines_.size()) + 1;
  auto skip = [&](const wchar_t* reason) {
    line.kind = Kind::Skipped;
    issues_.push_back({number, reason});
  };

  const auto decoded = Utf8ToWide(bytes);
  const std::wstring text = decoded ? Trim(*decoded) : std::wstring();
  if (!decoded) {
    skip(L"not valid UTF-8");
  } else if (text.empty()) {
    line.kind = Kind::Blank;
  } else if (text[0] == L';') {
    line.kind = Kind::Comment;
  } else if (text[0] == L'[') {
    const std::size_t close = text.rfind(L']');
    // The last ']' closes the name and what follows it is ignored: "[video] x" names "video",
    // while "[a]b]" names "a]b".
    const std::wstring name = close == std::wstring::npos ? std::wstring() : Trim(text.substr(1, close - 1));
    if (close == std::wstring::npos) {
      skip(L"section header without ']'; its entries are ignored");
    } else if (name.empty()) {
      skip(L"empty section name; its entries are ignored");
    } else {
      line.kind = Kind::Section;
      line.name = name;
      // The index this header is about to get, as the line is pushed at the end of the call.
      currentSection_ = static_cast<int>(lines_.size());
      inBrokenSection_ = false;
    }
    if (line.kind == Kind::Skipped) {
      // Without this, entries below a broken header would be taken for entries of the section
      // above it.
      currentSection_ = -1;
      inBrokenSection_ = true;
    }
  } else if (inBrokenSection_) {
    // Already reported with the broken header.
    line.kind = Kind::Skipped;
  } else if (currentSection_ < 0) {
    skip(L"entry outside any section");
  } else {
    // Only the first '=' splits, so "path=a=b" has the key "path" and the value "a=b".
    const std::size_t equals = text.find(L'=');
    const std::wstring key = equals == std::wstring::npos ? std::wstring() : Trim(text.substr(0, equals));
    if (equals == std::wstring::npos) {
      skip(L"no '=' between key and value");
    } else if (key.empty()) {
      skip(L"empty key name");
    } else {
      line.kind = Kind::Entry;
      line.name = key;
      line.value = Trim(text.substr(equals + 1));
      line.section = currentSection_;
    }
  }
  lines_.push_back(std::move(line));
}

std::optional<std::wstring> ProfileFile::Find(const std::wstring& section, const std::wstring& key) const {
  for (const Line& line : lines_) {
    // An entry's section index always points at a header line, so it can be followed unchecked.
    // Comparing the header's name instead of its index is what joins sections of the same name:
    // with k=1 under [a] and k=2 under a later [A], the answer is "1".
    if (line.kind == Kind::Entry && ProfileNamesEqual(line.name, key) &&
        ProfileNamesEqual(lines_[static_cast<std::size_t>(line.section)].name, section)) {
      return line.value;
    }
  }
  return std::nullopt;
}

std::vector<std::wstring> ProfileFile::SectionNames() const {
  std::vector<std::wstring> names;
  for (const Line& line : lines_) {
    if (line.kind != Kind::Section) continue;
    bool seen = false;
    for (const std::wstring& name : names) seen = seen || ProfileNamesEqual(name, line.name);
    if (!seen) names.push_back(line.name);
  }
  return names;
}

std::vector<std::wstring> ProfileFile::SectionLines(const std::wstring& section) const {
  std::vector<std::wstring> entries;
  for (const Line& line : lines_) {
    if (line.kind == Kind::Entry && ProfileNamesEqual(lines_[static_cast<std::size_t>(line.section)].name, section)) {
      entries.push_back(line.name + L"=" + line.value);
    }
  }
  return entries;
}

std::vector<ProfileEntry> ProfileFile::Entries() const {
  std::vector<ProfileEntry> entries;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind != Kind::Entry) continue;
    entries.push_back(ProfileEntry{static_cast<int>(i) + 1, lines_[static_cast<std::size_t>(line.section)].name, line.name});
  }
  return entries;
}

// The first line that has an end decides for added lines, even in a file that mixes both kinds.
std::string ProfileFile::LineEnd() const {
  for (const Line& line : lines_) {
    if (!line.end.empty()) return line.end;
  }
  return "\n";
}

bool ProfileFile::Set(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  if (section.empty() || HasLineBreak(section) || section.find(L']') != std::wstring::npos ||
      Trim(section) != section) {
    return false;
  }
  // Each refusal matches a step of AddLine: it would trim the key, split it at '=', or take the
  // line for a comment or a header.
  if (key.empty() || HasLineBreak(key) || key.find(L'=') != std::wstring::npos || Trim(key) != key ||
      key[0] == L';' || key[0] == L'[') {
    return false;
  }
  if (HasLineBreak(value)) return false;
  const auto sectionBytes = WideToUtf8(section);
  const auto keyBytes = WideToUtf8(key);
  const auto valueBytes = WideToUtf8(value);
  // All conversions come before the first change to the lines, so a refusal leaves the file
  // untouched.
  if (!sectionBytes || !keyBytes || !valueBytes) return false;

  const std::string end = LineEnd();
  int firstSection = -1;  // the first section of the name: new entries go there
  int insertAfter = -1;   // its header or its last entry
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (line.kind == Kind::Section && firstSection < 0 && ProfileNamesEqual(line.name, section)) {
      firstSection = insertAfter = static_cast<int>(i);
    } else if (line.kind == Kind::Entry &&
               ProfileNamesEqual(lines_[static_cast<std::size_t>(line.section)].name, section)) {
      if (ProfileNamesEqual(line.name, key)) {
        // Keep the key as the file spells it; only the value changes.
        line.bytes = *WideToUtf8(line.name) + "=" + *valueBytes;
        // The bytes carry the value as given; this copy is trimmed as AddLine would do it, so Find
        // answers the same now and after a reload.
        line.value = Trim(value);
        return true;
      }
      // Blank lines and comments do not move the insertion point, so those that trail the section
      // stay below the new entry.
      if (line.section == firstSection) insertAfter = static_cast<int>(i);
    }
  }

  Line entry;
  entry.bytes = *keyBytes + "=" + *valueBytes;
  entry.end = end;
  entry.kind = Kind::Entry;
  entry.name = key;
  entry.value = Trim(value);
  // A last line without an end would otherwise run together with an entry added after it.
  if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = end;
  if (firstSection >= 0) {
    entry.section = firstSection;
    lines_.insert(lines_.begin() + insertAfter + 1, std::move(entry));
    // Entries below the insertion point refer to their section lines by index: move those along.
    for (std::size_t i = static_cast<std::size_t>(insertAfter) + 2; i < lines_.size(); ++i) {
      // With [a], x=1, [b], y=2 at 0 to 3, a new entry of [a] goes to 2 and [b] moves to 3, so the
      // section of y changes from 2 to 3. Indexes up to insertAfter have not moved.
      if (lines_[i].section > insertAfter) ++lines_[i].section;
    }
    return true;
  }
  Line header;
  header.bytes = "[" + *sectionBytes + "]";
  header.end = end;
  header.kind = Kind::Section;
  header.name = section;
  lines_.push_back(std::move(header));
  entry.section = static_cast<int>(lines_.size()) - 1;
  lines_.push_back(std::move(entry));
  return true;
}

std::string ProfileFile::Text() const {
  std::string text = bom_ ? "\xEF\xBB\xBF" : "";
  for (const Line& line : lines_) text += line.bytes + line.end;
  return text;
}

bool ProfileFile::Save(const std::wstring& path, int* error) const {
  const auto fail = [error](int number) {
    if (error != nullptr) *error = number;
    return false;
  };
  auto native = WideToUtf8(path);
  if (!native || native->empty()) return fail(EINVAL);
  // Write through a symbolic link to its target rather than replacing the link.
  if (char* target = ::realpath(native->c_str(), nullptr)) {
    *native = target;
    // realpath allocates its result when given no buffer. It fails for a file that does not exist
    // yet, and the path then stays as given.
    std::free(target);
  }
  mode_t mode = 0644;
  struct stat info {};
  if (::stat(native->c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return fail(EISDIR);
    // Checked by hand because rename needs write access to the directory only and would replace a
    // read-only file.
    if ((info.st_mode & S_IWUSR) == 0) return fail(EACCES);
    mode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return fail(errno);
  }
  const std::string temporary = *native + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail(errno);
  // The data must reach the disk before the rename, or a crash could leave the name on an
  // incomplete file.
  const bool written = WriteAll(fd, Text()) && ::fsync(fd) == 0;
  int number = written ? 0 : errno;
  // close can report a late write error, but it must not hide an earlier one.
  if (::close(fd) != 0 && number == 0) number = errno;
  if (number == 0 && ::rename(temporary.c_str(), native->c_str()) != 0) number = errno;
  if (number != 0) {
    ::unlink(temporary.c_str());
    return fail(number);
  }
  return true;
}

}  // namespace platform
