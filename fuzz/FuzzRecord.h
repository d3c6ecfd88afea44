/*
 * Loads arbitrary bytes as one object graph through whichever archive class the caller picks.
 * ReadRecord wraps the bytes in a stream buffer, opens the archive on it and loads a Record, whose
 * serialize pulls in the nodes and the action. Sample builds a filled Record of the same shape, so
 * valid bytes can be made through the same serialize.
 */
#pragma once
// The record the archive targets read: strings, numbers, collections and shared counted pointers of
// an exported class, the shapes every loader of the game uses.
#include <cstdint>
#include <exception>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/BinaryIArchive.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/common/XmlWIArchive.h"
#include "Foundation/common/SerializeIntrusivePtr.h"
#include "Foundation/math/MathArchive.h"
#include "Foundation/undo/BaseAction.h"

namespace fuzz {

struct Node : common::basic_counted {
  std::wstring name;
  boost::intrusive_ptr<Node> next;
  std::vector<boost::intrusive_ptr<Node>> children;

  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    // The recursion ends at null pointers: next and children lead to further nodes, each loaded
    // through this same function.
    archive& boost::serialization::make_nvp("Name", name);
    archive& boost::serialization::make_nvp("Next", next);
    archive& boost::serialization::make_nvp("Children", children);
  }
};

struct Record {
  std::wstring text;
  std::string bytes;
  std::vector<int> numbers;
  std::map<int, std::wstring> names;
  std::vector<boost::intrusive_ptr<Node>> nodes;
  boost::intrusive_ptr<undo::BaseAction> action;
  math::vec3 position{};
  float value = 0;
  bool flag = false;

  template <class Archive>
  void serialize(Archive& archive, const unsigned int) {
    // The order here is the stored layout; moving a field changes how existing bytes load.
    archive& boost::serialization::make_nvp("Text", text);
    archive& boost::serialization::make_nvp("Bytes", bytes);
    archive& boost::serialization::make_nvp("Numbers", numbers);
    archive& boost::serialization::make_nvp("Names", names);
    archive& boost::serialization::make_nvp("Nodes", nodes);
    archive& boost::serialization::make_nvp("Action", action);
    archive& boost::serialization::make_nvp("Position", position);
    archive& boost::serialization::make_nvp("Value", value);
    archive& boost::serialization::make_nvp("Flag", flag);
  }

  static Record Sample() {
    Record record;
    // One letter outside ASCII, plus characters that XML must escape.
    record.text = L"caf\u00e9 <&>";
    record.bytes = "raw";
    record.numbers = {1, -2, 3};
    record.names = {{1, L"one"}, {2, L"two"}};
    boost::intrusive_ptr<Node> shared(new Node);
    shared->name = L"shared";
    boost::intrusive_ptr<Node> first(new Node);
    first->next = shared;
    // The shared node is reached three ways, by first->next, first->children[0] and nodes[1], so
    // saving must cope with repeated pointers as well as null ones.
    first->children = {shared, nullptr};
    record.nodes = {first, shared, nullptr};
    record.action = new undo::BaseAction;
    record.position = {1, 2, 3};
    record.value = 0.5f;
    record.flag = true;
    return record;
  }
};

// Reads a record from the bytes with the archive; every failure is an exception the caller expects.
template <class File>
void ReadRecord(const std::uint8_t* data, std::size_t size) {
  std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data), size));
  try {
    File file(bytes, L"fuzz");
    Record record;
    common::LoadItem(file, "Record", record);
    // Closing inside the try means an exception from it is caught like one from loading.
    file.Close();
  } catch (const std::exception&) {
  }
}

}  // namespace fuzz
