#pragma once
// The id map of the GUI resources: which id names which dialog file, control or message-box button.
// Ids 1 to 999 name dialog files (the name followed by ".xml"); the others only name their controls.
// The file holds the map id -> name; the reverse map is rebuilt after every read.
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace gui {
namespace detail {

class ResourceIDMap {
 public:
  struct Range {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
  };
  struct Usage {
    bool inUse = false;
    std::set<std::uint32_t> owners;
  };

  ResourceIDMap();

  // Enters the id under the name in both directions and records the owner (0: none).
  void Add(std::uint32_t id, const std::wstring& name, std::uint32_t owner = 0);
  // The name of the id; empty for an unknown id.
  std::wstring FindName(std::uint32_t id) const;
  // The id of the name; 0 for an unknown name.
  std::uint32_t FindId(const std::wstring& name) const;

  const std::map<std::uint32_t, std::wstring>& GetIds() const { return ids_; }
  const std::map<std::wstring, std::uint32_t>& GetNames() const { return names_; }
  const std::map<std::uint32_t, Usage>& GetUsage() const { return usage_; }  // For tests.
  // Dialogs 1-999, controls 1000-1999, message-box and shared ids 32000-32999.
  const Range* GetRanges() const { return ranges_; }  // For tests.

  // Archive form: "IDs", the map id -> name in increasing id order.
  template <class Archive>
  void save(Archive& ar, unsigned version) const;
  template <class Archive>
  void load(Archive& ar, unsigned version);
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

 private:
  std::map<std::uint32_t, std::wstring> ids_;
  std::map<std::wstring, std::uint32_t> names_;
  std::map<std::uint32_t, Usage> usage_;
  Range ranges_[3];
};

}  // namespace detail
}  // namespace gui
