#include "Scripts/LuaValueFile.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/Serialization.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaText.h"
#include "Scripts/LuaValueSerialization.h"
#include "Scripts/ScriptBudgets.h"
#include "Scripts/ScriptFiles.h"

namespace scripts {

namespace {

constexpr const char* ScriptDataElement = "LuaData";

// The folder a script names, empty for none.
std::wstring FolderArgument(LuaState& state, int index) {
  return state.GetTop() < index || state.IsNil(index) ? std::wstring() : state.ToString(index);
}

// The components of a path a script gives, as the file system reads it.
std::vector<std::wstring> Components(const std::wstring& text) {
  const poly::PolyPath path(text);
  return std::vector<std::wstring>(path.begin(), path.end());
}

std::wstring Join(const std::vector<std::wstring>& components, std::size_t count) {
  std::wstring text;
  for (std::size_t i = 0; i < count && i < components.size(); ++i) text += (i == 0 ? L"" : L"/") + components[i];
  return text;
}

// The folder a script names among what the game's scripts read (ScriptFiles), or their root.
poly::PolyContext ReadFolder(const poly::PolyContext& files, const std::wstring& folder) {
  return folder.empty() ? files : files.GetSubContext(poly::PolyPath(folder));
}

// An optional folder argument must be a string when present.
bool FolderArgumentIsValid(LuaState& state, int index) {
  return state.GetTop() < index || state.IsNil(index) || state.IsString(index);
}

// ---- What the script data folder holds ------------------------------------------------------------

// What the scripts of this game have written below the script data folder: every file by its path,
// with the size of what was last written there, and every folder those paths name. The bounds judge
// a write by it alone, never by what the disk holds (files left by earlier games, a disk that refused
// a write), so that every peer and every replay of a game refuses the same write.
struct GameWrites {
  std::map<std::wstring, std::int64_t> files;
  std::set<std::wstring> folders;
  std::int64_t bytes = 0;
};

// The entries and bytes of the folder on the disk, left by every game: counted once for a file-system
// root, then kept up to date by every write made.
struct Holding {
  boost::intrusive_ptr<poly::PolyContext::Impl> root;
  std::int64_t bytes = 0;
  std::size_t entries = 0;
};

std::mutex holdingMutex;
GameWrites gameWrites;
Holding holding;
std::int64_t maxBytes = DefaultScriptDataBytes;
std::size_t maxEntries = DefaultScriptDataEntries;
// Writes the disk refused this game that were logged.
std::atomic<int> refusalsLogged{0};
constexpr int MostRefusalsLogged = 16;

std::int64_t FileSize(const poly::PolyContext& folder, const std::wstring& name) {
  poly::PolyStream stream = folder.OpenStream(poly::PolyPath().Append(name));
  return std::max(stream.Size(), 0);
}

// Counts the folder's entries, at most one past the bound, no deeper than scripts may write.
void Count(const poly::PolyContext& folder, std::size_t depth, Holding& counted) {
  for (const poly::PolyContext::EnumValue& entry : folder) {
    if (counted.entries > maxEntries) return;
    if (entry.isLink) continue;
    ++counted.entries;
    if (!entry.isDirectory) {
      counted.bytes += FileSize(folder, entry.name);
    } else if (depth < MaxScriptPathDepth) {
      Count(folder.GetSubContext(poly::PolyPath().Append(entry.name)), depth + 1, counted);
    }
  }
}

Holding& CurrentHolding() {
  const boost::intrusive_ptr<poly::PolyContext::Impl> root = poly::GetRootContext();
  if (holding.root != root) {
    Holding counted;
    counted.root = root;
    Count(ScriptDataFolder(), 1, counted);
    holding = counted;
  }
  return holding;
}

// Puts the bytes on the disk as `file` of `folder` (components below the script data folder), when
// the folder there can hold them beside what earlier games left; else raises common::failure.
void WriteOnDisk(const std::vector<std::wstring>& folder, const std::wstring& file, const std::string& bytes) {
  Holding& held = CurrentHolding();
  // The folders to make, and the file's old size when it is there.
  poly::PolyContext at = ScriptDataFolder();
  std::size_t made = 0;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (!at->IsDirectory(poly::PolyPath().Append(folder[i]))) {
      made = folder.size() - i;
      break;
    }
    at = at.GetSubContext(poly::PolyPath().Append(folder[i]));
  }
  std::int64_t old = -1;
  if (made == 0 && at->IsFile(poly::PolyPath().Append(file))) old = FileSize(at, file);
  const std::size_t entries = held.entries + made + (old < 0 ? 1 : 0);
  const std::int64_t total = held.bytes - std::max<std::int64_t>(old, 0) + static_cast<std::int64_t>(bytes.size());
  if (entries > maxEntries || total > maxBytes) {
    throw common::failure(L"the folder would hold %d bytes in %d files and folders with what earlier games left") %
        total % entries;
  }
  WriteScriptFile(ScriptDataFolder(Join(folder, folder.size()), true), file, bytes);
  held.entries = entries;
  held.bytes = total;
}

// Writes the bytes as `file` of `folder` (components below the script data folder) when this game's
// writes stay within the bounds; past them a script error, and nothing is written.
void WriteScriptData(LuaState& state, const std::vector<std::wstring>& folder, const std::wstring& file,
                     const std::string& bytes, const std::wstring& shown) {
  const std::lock_guard<std::mutex> lock(holdingMutex);
  std::vector<std::wstring> newFolders;
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    std::wstring named = Join(folder, i);
    if (gameWrites.folders.count(named) == 0) newFolders.push_back(std::move(named));
  }
  std::wstring path = Join(folder, folder.size());
  path += (path.empty() ? L"" : L"/") + file;
  const auto old = gameWrites.files.find(path);
  const std::size_t entries =
      gameWrites.files.size() + gameWrites.folders.size() + newFolders.size() + (old == gameWrites.files.end() ? 1 : 0);
  const std::int64_t total = gameWrites.bytes - (old != gameWrites.files.end() ? old->second : 0) +
                             static_cast<std::int64_t>(bytes.size());
  if (entries > maxEntries || total > maxBytes) {
    state.Error("SaveToXml: refused, the scripts of this game would have written " + std::to_string(total) +
                " bytes in " + std::to_string(entries) + " files and folders into ScriptData, more than the " +
                std::to_string(maxBytes) + " bytes in " + std::to_string(maxEntries) + " they may");
  }
  gameWrites.folders.insert(newFolders.begin(), newFolders.end());
  gameWrites.files[path] = static_cast<std::int64_t>(bytes.size());
  gameWrites.bytes = total;
  // What a shared game's scripts read back, whatever the disk does with it.
  std::vector<std::wstring> written = folder;
  written.push_back(file);
  KeepScriptFile(written, bytes);
  try {
    WithScriptPath(shown, [&] { WriteOnDisk(folder, file, bytes); });
  } catch (const std::exception& e) {
    LogRefusedWrite("SaveToXml", L"ScriptData/" + shown, e);
  }
}

}  // namespace

void LoadLuaValueFromXml(LuaValue& value, const char* elementName, const std::wstring& path,
                         poly::PolyContext context) {
  LuaValue loaded;
  common::XmlIArchiveFile file(path, context);
  common::LoadItem(file, elementName, loaded);
  file.Close();
  value = std::move(loaded);
}

void SaveLuaValueToXml(const LuaValue& value, const char* elementName, const std::wstring& path,
                       poly::PolyContext context) {
  common::XmlOArchiveFile file(path, context);
  common::SaveItem(file, elementName, value);
  file.Close();
}

poly::PolyContext ScriptDataFolder(const std::wstring& folder, bool create) {
  const poly::PolyContext data = poly::PolyContext().Confined().GetSubContext(poly::PolyPath(ScriptDataMount));
  return folder.empty() ? data : data.GetSubContext(poly::PolyPath(folder), create);
}

void SetScriptDataBounds(std::int64_t bytes, std::size_t entries) {
  const std::lock_guard<std::mutex> lock(holdingMutex);
  maxBytes = bytes;
  maxEntries = entries;
  holding = Holding();
}

void ResetScriptDataWrites() {
  const std::lock_guard<std::mutex> lock(holdingMutex);
  gameWrites = GameWrites();
  refusalsLogged = 0;
  ForgetKeptScriptFiles();
}

bool LeavesItsFolder(const std::vector<std::wstring>& components) {
  return std::any_of(components.begin(), components.end(), [](const std::wstring& component) {
    return component == L".." || component.find(L'\0') != std::wstring::npos;
  });
}

void LogRefusedWrite(const char* function, const std::wstring& path, const std::exception& reason) {
  const int logged = ++refusalsLogged;
  if (logged > MostRefusalsLogged) return;
  std::wstring why;
  if (const auto* failure = dynamic_cast<const common::exception*>(&reason)) {
    why = failure->message();
  } else {
    why = WideText(reason.what());
  }
  debug::LogLine((common::format(L"Scripts: %s: the disk refused to write %s (%s); the script goes on as though it "
                                 L"had been written%s") %
                  WideText(function) % path % why %
                  (logged == MostRefusalsLogged ? L"; further refusals this game are not logged" : L""))
                     .str());
}

void CheckScriptPath(LuaState& state, const char* function, const std::wstring& path) {
  const std::string shown = NarrowText(path.substr(0, 64)) + (path.size() > 64 ? "..." : "");
  if (path.size() > MaxScriptPathLength) {
    state.Error(std::string(function) + ": refused, the path \"" + shown + "\" has more than " +
                std::to_string(MaxScriptPathLength) + " characters");
  }
  if (poly::PolyPath(path).Count() > MaxScriptPathDepth) {
    state.Error(std::string(function) + ": refused, the path \"" + shown + "\" has more than " +
                std::to_string(MaxScriptPathDepth) + " components");
  }
}

void WriteScriptFile(const poly::PolyContext& folder, const std::wstring& name, const std::string& bytes) {
  poly::PolyStream stream = folder.OpenStream(poly::PolyPath().Append(name), poly::PolyStreamDefs::Replace);
  if (!stream) throw common::file_open_error(name);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const int piece = static_cast<int>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
    if (stream.Write(bytes.data() + written, piece) != piece) throw common::read_write_error(name);
    written += static_cast<std::size_t>(piece);
  }
  if (!stream.Commit()) throw common::read_write_error(name);
}

void RethrowWithScriptPath(const std::wstring& path) {
  try {
    throw;
  } catch (const common::file_open_error&) {
    throw common::file_open_error(path);
  } catch (const common::read_write_error&) {
    throw common::read_write_error(path);
  } catch (const common::path_not_found_error&) {
    throw common::path_not_found_error(path);
  } catch (const common::access_violation_error&) {
    throw common::access_violation_error(path);
  } catch (const common::unsupported_error&) {
    throw common::unsupported_error(path);
  } catch (const common::io_error&) {
    throw common::unknown_error(path);
  }
}

int LuaLoadFromXml(LuaState& state) {
  if (!state.IsString(1) || !FolderArgumentIsValid(state, 2)) return 0;
  const std::wstring file = state.ToString(1);
  const std::wstring folder = FolderArgument(state, 2);
  const std::wstring shown = folder.empty() ? file : folder + L'/' + file;
  CheckScriptPath(state, "LoadFromXml", shown);
  ChargeInstructions(state.GetState(), FileCallCost);
  LuaValue value;
  bool read = false;
  const poly::PolyContext files = ScriptFiles();
  try {
    // What the scripts wrote first: a file there that does not read is an error like any other.
    WithScriptPath(shown, [&] {
      LoadLuaValueFromXml(value, ScriptDataElement, file, ReadFolder(ReadFolder(files, ScriptDataMount), folder));
    });
    read = true;
  } catch (const common::io_error&) {
  }
  if (!read) {
    ChargeInstructions(state.GetState(), FileCallCost);
    WithScriptPath(shown, [&] { LoadLuaValueFromXml(value, ScriptDataElement, file, ReadFolder(files, folder)); });
  }
  ChargeInstructions(state.GetState(), LuaValueWork(value));
  return PushLuaValue(value, state);
}

int LuaSaveToXml(LuaState& state) {
  if (state.GetTop() < 2 || !state.IsString(2) || !FolderArgumentIsValid(state, 3)) return 0;
  const std::wstring folder = FolderArgument(state, 3);
  const std::wstring file = state.ToString(2);
  const std::wstring shown = folder.empty() ? file : folder + L'/' + file;
  CheckScriptPath(state, "SaveToXml", shown);
  ChargeInstructions(state.GetState(), FileWriteCost);
  LuaValue value;
  // A refused value (reported to _ALERT) must not replace what the file holds.
  if (!ReadLuaValue(value, state, 1)) return 0;
  ChargeInstructions(state.GetState(), LuaValueWork(value));
  // The folder and the file's bare name: both taken relative to the script data folder.
  std::vector<std::wstring> components = Components(folder);
  const std::vector<std::wstring> fileComponents = Components(file);
  if (fileComponents.empty()) return 0;
  components.insert(components.end(), fileComponents.begin(), fileComponents.end() - 1);
  const std::wstring name = fileComponents.back();
  // Written whole in memory first: what it would add to the folder is known before anything is.
  std::stringbuf bytes;
  {
    common::XmlOArchiveFile archive(bytes, name);
    common::SaveItem(archive, ScriptDataElement, value);
    archive.Close();
  }
  const std::string text = bytes.str();
  ChargeMadeBytes(state.GetState(), static_cast<double>(text.size()));
  // A path that leaves the folder is refused by what it says, the same on every machine.
  if (LeavesItsFolder(components) || LeavesItsFolder(fileComponents)) throw common::access_violation_error(shown);
  WriteScriptData(state, components, name, text, shown);
  return 0;
}

}  // namespace scripts
