#pragma once
// Stand-in for the Windows profile-string functions: reads and edits ini text with the rules the game
// relies on. Section and key names compare case-insensitively; names and values are trimmed of blanks;
// the first occurrence of a key wins, and sections of the same name read as one; lines starting with ';'
// are comments. A line that cannot be understood is kept as it is when the file is written, skipped
// when it is read, and listed in Issues() with its line number. Files are UTF-8 (a byte-order mark is
// skipped); lines end with LF or CR LF.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProfileIssue {
  int line = 0;  // 1-based; 0 for the file as a whole
  std::wstring reason;
};

struct ProfileEntry {
  int line = 0;          // 1-based
  std::wstring section;  // as its header spells it
  std::wstring key;
};

class ProfileFile {
 public:
  ProfileFile() = default;

  // A missing file reads as an empty one. A file that exists but cannot be read also reads as empty
  // and gives an issue with line 0.
  static ProfileFile Load(const std::wstring& path);
  static ProfileFile Parse(std::string_view bytes);

  const std::vector<ProfileIssue>& Issues() const { return issues_; }

  // The trimmed value of the first entry of the key, as written (quotes included).
  std::optional<std::wstring> Find(const std::wstring& section, const std::wstring& key) const;
  // Section names in file order, each once, spelled as at their first appearance.
  std::vector<std::wstring> SectionNames() const;
  // The entries of the section as "key=value", in file order.
  std::vector<std::wstring> SectionLines(const std::wstring& section) const;
  // Every entry of every section, in file order, with its line.
  std::vector<ProfileEntry> Entries() const;

  // Replaces the first entry of the key or adds one at the end of the section (the section is added at
  // the end of the file when missing). Everything else keeps its bytes. False, with nothing changed,
  // when a name or the value could not be read back as given: empty names, line breaks, '=' in a key,
  // ']' in a section name, names with outer blanks or starting with ';' or '['.
  bool Set(const std::wstring& section, const std::wstring& key, const std::wstring& value);

  std::string Text() const;
  // Writes the whole text to a temporary file beside the target and renames it over the target, so a
  // failed write leaves the old file whole. A target without the owner write bit is read-only. False on
  // any failure, with the system's error number in error when one is given (EACCES for a read-only
  // target, EISDIR for one that is no file, EINVAL for a name that cannot be a path).
  bool Save(const std::wstring& path, int* error = nullptr) const;

 private:
  enum class Kind { Blank, Comment, Section, Entry, Skipped };
  struct Line {
    std::string bytes;  // without the line end
    std::string end;    // "\n", "\r\n" or "" for a last line without one
    Kind kind = Kind::Blank;
    std::wstring name;   // section name, or key of an entry
    std::wstring value;  // value of an entry
    int section = -1;    // index of the section line that governs an entry, -1 outside any
  };

  void AddLine(std::string_view bytes, std::string_view end);
  std::string LineEnd() const;

  std::vector<Line> lines_;
  std::vector<ProfileIssue> issues_;
  bool bom_ = false;
  int currentSection_ = -1;
  bool inBrokenSection_ = false;
};

// True when the two names are equal ignoring case (Unicode simple case folding where the C library
// knows it, ASCII otherwise).
bool ProfileNamesEqual(std::wstring_view a, std::wstring_view b);

}  // namespace platform
