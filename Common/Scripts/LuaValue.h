#pragma once
// Engine-side image of one Lua value: nil, boolean, number, string or a table of values.
#include <string>
#include <utility>
#include <vector>

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/variant.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/variant.hpp>

namespace scripts {

template <class Element>
struct LuaTableType {
  struct KeyValuePair {
    std::wstring Key;
    Element Value;

    template <class Archive>
    void serialize(Archive& ar, unsigned) {
      ar& boost::serialization::make_nvp("Key", Key);
      ar& boost::serialization::make_nvp("Value", Value);
    }
  };

  std::vector<Element> Numbered;
  std::vector<KeyValuePair> Keyed;

  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& boost::serialization::make_nvp("Numbered", Numbered);
    ar& boost::serialization::make_nvp("Keyed", Keyed);
  }
};

class LuaValue {
 public:
  struct NilType {
    template <class Archive>
    void serialize(Archive&, unsigned) {}
    bool operator==(const NilType&) const { return true; }
  };
  using Table = LuaTableType<LuaValue>;
  using Variant = boost::variant<NilType, bool, double, std::wstring, boost::recursive_wrapper<Table>>;

  LuaValue() = default;
  template <class T>
  LuaValue(T value) : Value(std::move(value)) {}

  bool IsNil() const { return Value.which() == 0; }

  Variant Value;

  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& boost::serialization::make_nvp("Value", Value);
  }
};

}  // namespace scripts
