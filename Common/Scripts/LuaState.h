#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"

struct lua_State;

namespace math {
class RandomGenerator;
}

namespace scripts {

class LuaState;

// A native function callable from scripts: it reads its arguments from the calling state, pushes its
// results and returns how many it pushed.
using ScriptFunction = int (*)(LuaState& state);
// A native method bound to one engine object: it reads its arguments from, and pushes its results onto,
// the state it is called in, which is the one it was registered in (the object's own state), given as a
// view: the object's wrapper may have let go of the state while the call that runs the method goes on
// (the object died of what its own script did).
using ObjectMethod = int (*)(void* object, LuaState& state);

// What a bound function does to what a shared game keeps beyond the scripts' own states (their
// memory, values, generators, files and events, each in every tick's check already): nothing (it reads,
// draws, writes to the screen or the log), or changes it (an object's flags, an order, a group, an
// objective, the scripts' view of the camera). Every call of one that changes it is in every tick's
// check (LuaState::ChangesDigest).
enum class Effect { Reads, Changes };

// Owns one sandboxed script state (or views one that someone else owns). Every script host embeds one.
//
// Script errors never leave the script engine: they go to the state's global function _ALERT. Engine
// exceptions never enter it: bound functions are called through a dispatcher that turns them into a
// message for _ALERT. Text on the engine side is wide; inside the state it is narrow (UTF-8).
//
// The wrapper's address is the state's allocator context: it is neither copied nor moved.
class LuaState {
 public:
  // An empty wrapper; with create set, a new state at once.
  explicit LuaState(bool create = false);
  // A view of a state owned elsewhere: never closes it.
  explicit LuaState(lua_State* view);
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;
  // Closes the state when this wrapper owns one.
  ~LuaState();

  // Makes a new sandboxed state, closing the one this wrapper owned. Raises common::failure when the
  // script engine cannot set a state up (out of memory).
  void Create();
  // Closes the state when owned; in every case the wrapper becomes empty and its counters zero. A state
  // that a call still runs in stays whole until the outermost such call has returned, and is closed
  // then: what runs in it meanwhile goes on as before, and its methods still reach their object as long
  // as this wrapper lives and makes no new state (then they raise a script error instead).
  void Close();

  lua_State* GetState() const { return state_; }
  bool IsOpen() const { return state_ != nullptr; }
  bool Owns() const { return owns_; }
  std::int32_t BytesInUse() const { return bytesInUse_; }
  std::int32_t PeakBytes() const { return peakBytes_; }
  // What the scripts of the process hold, as a part of the game's state that every machine checks:
  // each wrapper's BytesInUse, weighted by its tag (SetDigestTag; an object's state is tagged with the
  // object's id, so which state grew shows too), summed over every wrapper. The states' own counts
  // follow the scripts' history alone ("The same on every machine", README), so the sum is the same
  // in every build and on every machine that ran the same game. Kept as states grow and shrink: its
  // cost does not grow with the states.
  static std::uint64_t StatesDigest();
  void SetDigestTag(std::uint32_t tag);
  // What the scripts of the process hold, value by value: the digest of every value each state a
  // wrapper owns holds (lua_valuesdigest: every table entry, upvalue, function, userdata and coroutine,
  // its stack, globals and the place where it waits), weighted by the state's tag as in StatesDigest.
  // The script engine keeps it as the values change, a few dozen instructions a store, so reading it
  // costs nothing however much the states hold (README, "What tells a split at its tick"). The same for
  // the same script history in every build and on every machine. Main thread only, as the states are.
  static std::uint64_t ValuesDigest();
  // What keeping ValuesDigest cost so far, counted since the program began: one for every part that
  // changed (a store, a function or coroutine made, an object freed) and one for every value of a
  // coroutine's stack read when it stopped. For the benchmarks and tests.
  static std::uint64_t ValuesDigestReads();
  // The generators the scripts of the process draw from, as a part of the game's state that every
  // machine checks: each wrapper's own generator (its seed and how many values it gave, the state's
  // math.random and math.randomseed), weighted by the state's tag as in StatesDigest; a generator the
  // game bound (an object's, SetRandomGenerator) is in the object's own check instead. Kept as the
  // generators draw and are seeded: reading it costs nothing. Main thread only.
  static std::uint64_t GeneratorsDigest();
  // What the scripts of the process changed in the game beyond their own states: every call of a bound
  // function marked Effect::Changes (an object's flags set, an order given, a group, an objective, the
  // scripts' view of the camera ...), by its name, the state it came from (its tag) and its arguments
  // (numbers and booleans by their bits, strings by their bytes, objects by their id, a position by its
  // coordinates), in the order the calls came. The same for the same scripts' history on every machine
  // and in every playback; a call one machine's scripts made and the other's did not, or made with other
  // values, parts it at once. Kept as the calls come; reading it costs nothing. Main thread only.
  static std::uint64_t ChangesDigest();
  // The wrapper that created the state (registry "_LuaObject"); null for a state of no wrapper.
  static LuaState* FromState(lua_State* state);

  // Scripts' math.random and math.randomseed draw from a deterministic generator, never from the C
  // library: the state's own (seed 1) until the game binds its generator here, which it saves with
  // the game. The generator is not owned and must outlive the binding; null returns to the state's own.
  void SetRandomGenerator(math::RandomGenerator* generator);
  // What the scripts draw from; a draw made through it here, not by a script, is not in
  // GeneratorsDigest (for tests).
  math::RandomGenerator& GetRandomGenerator() const;

  // --- Running scripts ---------------------------------------------------------------------------
  // Loads the text as one chunk and runs it with all its results left on the stack. Compile and run
  // errors go to _ALERT; the result tells whether the chunk ran to its end.
  bool DoString(const std::wstring& text, const std::wstring& chunkName);
  // The same for a chunk's bytes as a file or a script holds them: the script engine compiles any bytes
  // in its comments and strings, and they reach the script as they are.
  bool DoString(const std::string& bytes, const std::wstring& chunkName);
  // Calls the function below the arguments in protected mode; errors go to _ALERT and leave nothing of
  // the call on the stack. The entry point names the call in the error of the instruction budget
  // (ScriptBudgets.h): the hook's name ("Main"); without one, "a function".
  bool Call(int argumentCount, int resultCount, const char* entry = nullptr);
  // Hands the error message on the stack top to _ALERT (status 0: nothing). The message is consumed.
  static void ReportError(lua_State* state, int status);
  // Raise a script error "<script position><text>" from a native function. They do not return.
  [[noreturn]] void Error(const std::string& text, int level = 1);
  [[noreturn]] void ErrorW(const std::wstring& text, int level = 1);

  // --- Stack operations (every push returns 1, the count of values pushed) -----------------------
  int GetGlobal(const char* name);
  void SetGlobal(const char* name);
  int GetGlobalW(const std::wstring& name);
  void SetGlobalW(const std::wstring& name);
  int GetRegistryW(const std::wstring& name);
  void SetRegistryW(const std::wstring& name);

  int GetField(int index, const char* key);
  void SetField(int index, const char* key);
  int GetFieldStr(int index, const std::string& key);
  void SetFieldStr(int index, const std::string& key);
  int GetFieldW(int index, const std::wstring& key);
  void SetFieldW(int index, const std::wstring& key);

  int GetTable(int index);
  void SetTable(int index);
  void SetMetatable(int index);
  int RawGetI(int index, int n);
  void RawSetI(int index, int n);
  int CreateTable(int arraySize, int recordSize);
  bool Next(int index);

  int GetTop() const;
  void SetTop(int index);
  int PushValue(int index);
  void Pop(int count = 1);

  int PushBoolean(bool value);
  int PushNumber(double value);
  int PushInteger(std::int32_t value);
  int PushNil();
  int PushLightUserdata(void* pointer);
  // Embedded zero characters survive.
  int PushString(const std::wstring& text);

  double ToNumber(int index) const;
  // Truncated towards zero and held to the 32-bit range, the same on every machine.
  std::int32_t ToInteger(int index) const;
  bool ToBoolean(int index) const;
  void* ToUserdata(int index) const;
  // Strings and numbers give their text; any other value the empty text. Bytes that are not UTF-8
  // become U+FFFD.
  std::wstring ToString(int index) const;

  bool IsNil(int index) const;
  bool IsBoolean(int index) const;
  bool IsNumber(int index) const;
  bool IsString(int index) const;
  bool IsTable(int index) const;
  bool IsFunction(int index) const;
  // Light or full.
  bool IsUserdata(int index) const;

  // --- Binding (LuaBind.cpp) ---------------------------------------------------------------------
  // Each binding says what it does to the game (Effect): the calls of one that changes it are folded
  // into ChangesDigest as they come.
  // Sets the global of that name to a closure calling the function.
  void RegisterFunction(const std::wstring& name, ScriptFunction function, Effect effect = Effect::Reads);
  // Pushes a closure calling the function; the name is the one errors are reported under.
  int PushFunction(const std::wstring& name, ScriptFunction function, Effect effect = Effect::Reads);
  int PushFunction(const std::string& name, ScriptFunction function, Effect effect = Effect::Reads);
  // Pushes a closure calling the method on the object, under the name its errors give
  // ("object.GetHealth"); the same rule on the object as RegisterMethod.
  int PushMethod(const std::string& name, ObjectMethod function, void* object, Effect effect = Effect::Reads);
  // Stores a closure calling the function under the name in the table just below the stack top.
  void SetFunctionField(const char* name, ScriptFunction function, Effect effect = Effect::Reads);
  // Stores a closure calling the method on the object as field `method` of the global table `table`,
  // creating that global table when it is not a table. The closure holds the plain object pointer: the
  // object must own this state, so that the closure cannot outlive it. A method called once this
  // wrapper has let go of the state for good (destroyed, or on to a new state) raises a script error.
  void RegisterMethod(const std::wstring& method, ObjectMethod function, void* object, const std::wstring& table,
                      Effect effect = Effect::Reads);

  // Pushes a userdata holding one count on the object, tagged with the class name.
  int PushObject(const boost::intrusive_ptr<common::basic_counted>& object, const std::wstring& className);
  // The class name of an object userdata made by PushObject; the empty text for any other value.
  std::wstring GetClassName(int index) const;
  // The object held by an object userdata made by PushObject; null for any other value (or after the
  // state has let go of it).
  boost::intrusive_ptr<common::basic_counted> ToObject(int index) const;
  // Pushes the class table of that name, creating it when absent; true when it was created (the caller
  // then fills its "Static" table).
  bool GetClassTable(const std::wstring& className);

  // The script engine's C function for a script function closure and a method closure.
  static int CallFunctionThunk(lua_State* state);
  static int CallMethodThunk(lua_State* state);

 private:
  static void* Allocate(void* wrapper, void* block, std::size_t oldSize, std::size_t newSize);
  // The state this wrapper closed while a call ran in it no longer leads to the wrapper.
  void LetGoOfClosing();
  // bytesInUse_ becomes `bytes`, the process's digest with it.
  void SetBytesInUse(std::int32_t bytes);
  friend struct RunControl;

  lua_State* state_ = nullptr;
  // Closed while a call runs in it: closed for good once that call returns.
  lua_State* closing_ = nullptr;
  std::int32_t bytesInUse_ = 0;
  std::int32_t peakBytes_ = 0;
  // The weight of bytesInUse_ in StatesDigest: odd, from the tag.
  std::uint64_t digestWeight_ = 1;
  bool owns_ = false;
  // The state this wrapper owns adds its values' digest to ValuesDigest's sum, and its own generator's
  // part to GeneratorsDigest's, until it is let go.
  void Enlist();
  void Unlist(lua_State* state);
  bool enlisted_ = false;
};

// Runs a file of the virtual file system in the state under the chunk name "@" + path, like DoString.
// Script paths come from data and scripts: they are confined to the mounts (no "..", not the whole
// machine). A file that cannot be opened is reported to _ALERT like any other error.
bool RunFile(lua_State* state, const std::wstring& path);

// The text of the value at the index without conversion; the empty string for a value without text.
std::string ToNarrowString(lua_State* state, int index);

// The script-side loaders installed by LuaState::Create as "dofile", "loadfile", "loadstring" and
// "load": they read through the virtual file system and refuse precompiled chunks.
int LuaDoFile(lua_State* state);
int LuaLoadFile(lua_State* state);
int LuaLoadString(lua_State* state);
int LuaLoad(lua_State* state);

}  // namespace scripts
