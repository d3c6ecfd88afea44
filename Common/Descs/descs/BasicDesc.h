#pragma once
// Root of every descriptor class: the shared, reference-counted type data of one kind of object.
#include <string>

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>
#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/version.hpp>

#include "Foundation/common/Counted.h"
#include "Scripts/LuaValue.h"

namespace common {
class FieldDescriptor;
}
namespace scripts {
class LuaState;
}

namespace descs {

// Every descriptor class keeps the virtual operations in this order; object descriptors add BindModel.
class BasicDesc : public common::basic_counted, private boost::noncopyable {
 public:
  BasicDesc();
  ~BasicDesc() override;

  // The class's registry name ("Tank", "Weapon"), the same text the object manager knows the type by.
  virtual const std::wstring& GetClassName() const = 0;

  // Pushes a new table describing the descriptor and returns the number of values pushed (1). An
  // override calls its base first and adds its fields only when the base returned 1.
  virtual int ToLua(scripts::LuaState& state, const std::wstring& fileName);

  // ToLua, then the metatable shared by every descriptor table of the state (Release, Save).
  virtual int PushToLua(scripts::LuaState& state, const std::wstring& fileName) final;

  // A new editor view of the descriptor; the caller owns it.
  virtual common::FieldDescriptor* CreateFieldDescriptor();

  // Takes the values of the descriptor table at stack index 1 back into the descriptor. An override
  // calls its base first; a missing field or one of the wrong type leaves its member unchanged.
  virtual void FromLua(scripts::LuaState& state);

  // Called by an editing front end after it wrote rows of the descriptor's tree or inserted or removed
  // elements through it: the tree writes members in place, one at a time, so values that must agree
  // with each other are put right here, once the edit is over. Repairs are logged under fileName, the
  // descriptor file being edited. Nothing to do by default.
  virtual void AfterEdit(const std::wstring& fileName);

  // Instantiated for the wide XML and the binary archives. Derived classes write this part as one
  // entry: make_nvp("BasicDesc", boost::serialization::base_object<descs::BasicDesc>(*this)).
  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  // Free script data that travels with the descriptor: its file, and its table's field "LuaData".
  scripts::LuaValue LuaData;
};

using BasicDescPtr = boost::intrusive_ptr<BasicDesc>;

// Makes the metatable shared by every descriptor table of the state (created once per state, kept in
// the registry under "BasicDesc") the metatable of the table on the stack top.
void PushDescMetatable(scripts::LuaState& state);

// Script functions "BasicDesc:Release" and "BasicDesc:Save", called as methods of a descriptor table.
// Release drops the cache's reference to the descriptor and empties the table; Save takes the table's
// values into the descriptor and writes it (XML, or binary when the third argument is true) to the
// file of that name in the descriptor folder of the cache, where the game reads it. A name that leaves
// that folder (a "..", a link out, a path of the whole machine) is refused, as is a name longer or
// deeper than scripts may give (scripts::CheckScriptPath) and a save past what the scripts of a game
// may save (ScriptBudgets.h); a folder the name holds must be there.
int LuaRelease(scripts::LuaState& state);
int LuaSave(scripts::LuaState& state);

}  // namespace descs

BOOST_SERIALIZATION_ASSUME_ABSTRACT(descs::BasicDesc)
BOOST_CLASS_VERSION(descs::BasicDesc, 2)
