#pragma once
// The bounds every script runs under. All count what a script asks for, never time or what the
// system reports, so every peer and every replay stops the same script at the same point.
//
// Instructions: every outermost call of the engine into scripts (LuaState::DoString, Call, RunFile;
// and a global read or written through a script's metatable) may run so many script instructions,
// counted by a count hook in steps of InstructionStep. The budget is the call's, not a state's: the
// calls it makes into other states on its way (DoObjectScript, the hooks and handlers that what it
// does sets off) draw from it too, each such entry a step up front. Library functions are charged by
// their work as instructions: bytes they scan, compare or produce, steps of the pattern matcher,
// elements they move, chunks they compile, coroutines they make, calls that reach the file system.
// So are the memory the states grow by during the call and the script engine's own work inside one
// instruction (bytes it copies and compares, chains it walks, slots it counts, errors it raises, values
// the digest of the states' values reads...), as it does them: neither the allocator nor the engine in
// the middle of an operation may raise an error, so a call past the budget there stops at its next
// instruction.
// A script past the budget gets a script error naming the script and the entry point, "<script>:
// <entry> stopped after more than N instructions", raised again at every further instruction until
// control has left the script, so the error reaches the engine (and its _ALERT, the log) as any other
// script error does. The _ALERT that reports it runs on an allowance of the same size, one for all
// the reports of the call.
//
// Ticks: the outermost calls the tick driver makes in one tick of the simulation (every object's
// "Main" and hooks, the players' and groups' scripts, what the tick's orders set off) together may run
// ten budgets of instructions. A call that begins once they are spent stops at its first instruction
// with "<script>: <entry> stopped: the scripts of this tick ran more than N instructions". With the
// budget of the call that spends them and the mission's own "Main" after them, no tick runs more than
// twelve budgets of scripts, however many scripted objects a mission has.
//
// Memory: all the states of the game together may hold so many bytes, counted as the script engine
// asks for them. A request past it is refused, which the script sees as the engine's memory error
// ("not enough memory"). States are counted while they serve the simulation: a dead object's state
// is closed when it dies, however long a holder outside the simulation keeps the object.
//
// Output: what the scripts of a game write to the log (log, _ALERT, the screen log's copies, the
// notices their calls cause) and to the standard output (print) together may come to so many bytes.
// Past it log, print and the screen log functions raise a script error; other lines are dropped. The
// first refusal is logged.
//
// Files: the scripts of a game write so much into the script data folder (LuaValueFile.h), and a
// descriptor's Save writes into the descriptor folder so many bytes and so many files a game. Both are
// judged by what this game's scripts wrote, never by what the disk holds; a write the disk refuses is
// logged, and the script goes on as though it had been made.
#include <cstddef>
#include <cstdint>
#include <string>

struct lua_State;

namespace scripts {

constexpr std::int64_t DefaultInstructionBudget = 10'000'000;
constexpr int InstructionStep = 1000;
constexpr std::int64_t DefaultMemoryBudget = std::int64_t{1} << 30;

// What library work costs, in instructions. Set so that a whole budget of any one kind takes about
// as long as a budget of plain instructions, at most about a second.
// Every byte a library function makes (a new string's bytes: rep, sub, upper, format, gsub, concat,
// the text of a log line or a file): making strings costs their memory's churn too.
constexpr int MadeByteCost = 1;
// Bytes a library function only reads (scans, compares, converts), for one instruction.
constexpr int ReadBytesPerInstruction = 16;
// Bytes the script engine's own operators work on, for one instruction (a concatenation or a
// comparison is one instruction however long its strings): bytes a state grows by while a call runs
// (what a concatenation makes, tables growing, the blocks behind what library functions make), bytes
// it compares (a concatenation whose result exists already, < and <= on strings) and bytes of a string
// it reads as a number (arithmetic, a for loop's bounds, a library argument).
constexpr int UnseenBytesPerInstruction = 16;
// A step of a table traversal (next, pairs, table.maxn, table.foreach): it finds its key again, a walk
// through memory that the cache rarely holds for a large table, then looks for the next slot with a
// value, past every slot emptied since. So many instructions a step, and one for so many slots passed
// (a table's rehash counts and moves its slots at the same price).
constexpr int TraversalStepCost = 8;
constexpr int PassedSlotsPerInstruction = 16;
// The rest of the engine's own work inside one instruction (engine/EngineHooks.h), in sixteenths of an
// instruction, as a byte: a byte copied into a concatenation's buffer, compared when a string is
// interned, read as a number;
constexpr int EngineByteCost = 1;
// a string compared with < or <=, piece by piece between zero bytes: so many instructions a piece
// besides its bytes;
constexpr int ComparisonCost = 1;
// a step along a hash chain past the first two (a table's, the string table's: keys whose hashes meet),
// each a read of memory the cache seldom holds in a large table;
constexpr int ChainStepCost = 16;
// __index or __newindex followed on to another table past the second: a lookup there and in its
// metatable;
constexpr int HopCost = 32;
// a vararg copied where `...` stands, past the first 32 (a function keeps its varargs and may spread
// them again and again);
constexpr int MovedValueCost = 1;
// a call frame passed on the way to a level past the first eight (error, getfenv and setfenv with a
// level);
constexpr int FrameCost = 1;
// a step of the compiler along its lists of jumps and of active names;
constexpr int CodeStepCost = 4;
// an instruction or a local's name that an error message reads, past the first 32, to name the value it
// is about (the function read up to the error);
constexpr int NamingStepCost = 16;
// a step of the length operator's linear search, which it falls back on for a table whose integer keys
// double up past the largest int.
constexpr int LengthStepCost = 16;
// The collector's work, charged as it does it, whatever set it off (the step an allocation runs, the
// atomic phase at the end of marking, a collection a script asks for): so many values it reads for an
// instruction (a table's slots, a stack's, a function's constants), and so many instructions for an
// object it marks, sweeps or finalizes (a read of memory the cache seldom holds). One step may walk a
// whole table of millions of slots, and a pause of 100 starts every cycle as the last ends.
constexpr int CollectedValuesPerInstruction = 16;
constexpr int CollectedObjectCost = 1;
// The digest of the states' values (lua_valuesdigest, the lockstep check), kept by the engine as the
// values change: a value it reads to make a part (a store's old and new value, two for each of a table
// constructor's values, a coroutine's stack and calls that ran since it last stopped, a function's
// upvalues when it is made), in sixteenths of an instruction, charged LUAI_DIGESTBATCH values at a
// time as they come and what is left at the end of the outermost call;
constexpr int DigestValueCost = 12;
// a string's digest, made the first time it is stored or a key of a store (every byte: 64 bits of
// them, kept in the string): a sixteenth a byte as the engine's other bytes, and so many instructions
// besides.
constexpr int StringDigestCost = 2;
// An error raised, in instructions: the engine unwinds the native stack to the protected call that
// catches it (pcall, a call of the engine's), the dearest thing a script can do in one instruction.
constexpr int ErrorCost = 64;
// Every byte of chunk text compiled (loadstring, load, loadfile, dofile, require, the engine's own).
constexpr int ChunkByteCost = 4;
// An element a library function visits or moves (table.concat, sort, remove, insert, maxn, unpack).
constexpr int ElementCost = 1;
// A call a library function makes for every match (gsub with a function or a table).
constexpr int ReplacementCallCost = 10;
// A coroutine made.
constexpr int CoroutineCost = 200;
// A call that reaches the file system (a path looked up, a file opened, an entry listed), and one
// that writes a file (made beside the old one, then put in its place).
constexpr int FileCallCost = 2000;
constexpr int FileWriteCost = 20000;
// A full or stepped garbage collection asked for by a script, before it starts; its work is charged as
// the collector's (above), and it stops where the budget runs out.
constexpr int CollectCost = 5'000'000;
// The collector's settings a script may choose (collectgarbage "setpause" and "setstepmul"; the
// engine's defaults are 200 and 200), held to a range in which the collector's work keeps pace with
// what the script allocates: a value outside it counts as the nearest end.
constexpr double MinCollectorPause = 100;
constexpr double MaxCollectorPause = 1000;
constexpr double MinCollectorStepMultiplier = 100;
constexpr double MaxCollectorStepMultiplier = 400;
// An object a script makes (CreateObject, CreateDetonation), or a decal.
constexpr int CreationCost = 5000;

// Objects: a script may make objects (CreateObject, CreateDetonation) while the game holds fewer than
// so many; past it the function raises a script error. A count of the game's own, the same on every
// peer, which bounds what the objects scripts make can take.
constexpr std::size_t MaxObjectsForScripts = 16384;

constexpr int TickBudgets = 10;

// Nesting: the engine's calls into scripts go at most so many deep on their way through other states
// (DoObjectScript, the hooks and handlers what a script does sets off). Every state may nest the
// script engine's own calls some two hundred deep on the one native stack (pcall, metamethods,
// coroutines, callbacks of library functions), and a chain of calls through thousands of objects'
// states ran that stack out. A call that would go deeper stops the outermost call as its budget does,
// with "<script>: <entry> stopped: calls into scripts nested more than N deep".
constexpr int MaxScriptNesting = 16;

// Open while the simulation runs a tick (the tick driver opens one): the outermost calls into scripts
// meanwhile share the tick's allowance. Nested scopes count as one.
class TickScope {
 public:
  TickScope();
  TickScope(const TickScope&) = delete;
  TickScope& operator=(const TickScope&) = delete;
  ~TickScope();
};

std::int64_t InstructionBudget();
// For tests; a budget below InstructionStep counts as InstructionStep.
void SetInstructionBudget(std::int64_t instructions);

std::int64_t MemoryBudget();
// For tests: states already holding more keep what they hold; their next requests are refused.
void SetMemoryBudget(std::int64_t bytes);
// For tests: every byte a state's block grows by is set to `byte` (-1, the default: left as the allocator
// gives it), so that what reads memory the script engine never wrote differs from state to state.
void FillNewScriptMemory(int byte);
// The bytes all states of the process hold now.
std::int64_t MemoryInUse();

constexpr std::int64_t DefaultOutputBudget = std::int64_t{16} << 20;

// Takes the bytes of a line from the game's output budget; false, taking nothing, when they do not fit.
bool TakeScriptOutput(std::size_t bytes);
// The error text of a refused line.
std::string ScriptOutputFull();
constexpr std::int64_t SavedBytesPerGame = std::int64_t{16} << 20;
constexpr int SavedFilesPerGame = 64;
// Takes a file of that many bytes, saved at the path, from the game's allowance for files saved
// outside the script data folder (a path saved before this game counts as a file once); false, taking
// nothing, past it.
bool TakeSavedFile(const std::wstring& path, std::size_t bytes);

// A new game: its scripts have written nothing yet.
void ResetGameBudgets();
// For tests.
void SetOutputBudget(std::int64_t bytes);

// Counts work a library function is about to do for the running script, as that many instructions;
// raises the budget's script error in the state when it is past the budget.
void ChargeInstructions(lua_State* state, double work);
// The same for bytes made, and for bytes only read.
inline void ChargeMadeBytes(lua_State* state, double bytes) { ChargeInstructions(state, bytes * MadeByteCost); }
inline void ChargeReadBytes(lua_State* state, double bytes) {
  ChargeInstructions(state, bytes / ReadBytesPerInstruction);
}

}  // namespace scripts
