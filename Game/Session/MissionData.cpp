/*
 * Boils the files a mission's load read down to one number that machines can compare. Paths are
 * matched against five mounted folders and renamed to start with the mount's name, so the place of
 * the folders on disk does not count. The sorted names, contents and sizes then go through one
 * running hash, where order matters.
 */
#include "Game/Session/MissionData.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <utility>

#include "Foundation/common/Fnv1a.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyPath.h"
#include "Platform/Text/CodePage.h"

namespace {

// The data's digest, over bytes: texts with their terminating zero, numbers little-endian.
class ByteHash {
 public:
  void Put(const void* data, std::size_t size) { hash_.PutBytes(data, size); }
  // The terminating zero keeps neighbouring texts apart: "ab" then "c" hashes other bytes than "a"
  // then "bc".
  void Put(const std::string& text) { Put(text.data(), text.size() + 1); }
  void Put(std::uint64_t number) {
    unsigned char bytes[8];
    for (int b = 0; b < 8; ++b) bytes[b] = static_cast<unsigned char>(number >> (8 * b));
    Put(bytes, sizeof bytes);
  }
  std::uint64_t Value() const { return hash_.Value(); }

 private:
  common::Fnv1a hash_;
};

// Images and sounds: what a machine draws and plays, never what its simulation computes.
bool IsPresentation(const std::string& path) {
  // A dot before the last slash belongs to a folder's name, so "a.dds/unit" has no extension and
  // is not taken for an image.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* kind : {"dds", "tga", "jpg", "jpeg", "png", "bmp", "ogg", "wav"}) {
    if (extension == kind) return true;
  }
  return false;
}

}  // namespace

std::uint64_t MissionDataDigest(const std::wstring& missionName, const std::vector<std::string>& read) {
  // The folders on this machine whose files count, each with the name its paths get in the digest.
  std::vector<std::pair<std::string, std::string>> roots;
  const std::pair<std::wstring, std::string> mounts[] = {{L"Games/" + missionName, "Games/" + platform::WideToUtf8Lossy(missionName)},
                                                         {L"MapsRoot", "MapsRoot"},
                                                         {L"Descs", "Descs"},
                                                         {L"Models", "Models"},
                                                         {L"Scripts", "Scripts"}};
  for (const auto& [mount, name] : mounts) {
    std::string native = platform::WideToUtf8Lossy(poly::NativePathOf(poly::PolyPath(mount)));
    // An empty root would become "/" below and match every absolute path.
    if (native.empty()) continue;
    // With the closing slash, "Descs" does not also match a neighbour such as "DescsOld".
    if (native.back() != '/') native += '/';
    roots.emplace_back(std::move(native), name + "/");
  }
  // Sorted by digest name, whatever order the load read in; a file read twice is counted once.
  std::map<std::string, std::string> counted;
  for (const std::string& path : read) {
    if (IsPresentation(path)) continue;
    for (const auto& [native, name] : roots) {
      if (path.size() > native.size() && path.compare(0, native.size(), native) == 0) {
        counted.emplace(name + path.substr(native.size()), path);
        break;
      }
    }
  }
  ByteHash hash;
  for (const auto& [name, path] : counted) {
    hash.Put(name);
    std::ifstream file(path, std::ios::binary);
    char buffer[65536];
    std::uint64_t size = 0;
    // The last read falls short and ends the loop, yet gcount still tells its bytes: 70000 come as
    // 65536 and 4464. A file that does not open skips the loop and leaves size 0.
    while (file) {
      file.read(buffer, sizeof buffer);
      const auto got = static_cast<std::size_t>(file.gcount());
      hash.Put(buffer, got);
      size += got;
    }
    hash.Put(size);
  }
  hash.Put(static_cast<std::uint64_t>(counted.size()));
  return hash.Value();
}
