#include "Scripts/LuaState.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Fnv1a.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/debug/Trace.h"
#include "Foundation/math/Integer.h"
#include "Foundation/math/Random.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaChunk.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/LuaSandbox.h"
#include "Scripts/LuaStackUtil.h"
#include "Scripts/LuaText.h"
#include "Scripts/LuaValueFile.h"
#include "Scripts/ScriptBudgets.h"

namespace scripts {

namespace {

std::atomic<std::int64_t> instructionBudget{DefaultInstructionBudget};
std::atomic<std::int64_t> memoryBudget{DefaultMemoryBudget};
std::atomic<std::int64_t> memoryInUse{0};
// FillNewScriptMemory's byte, -1 for none.
std::atomic<int> newMemoryFill{-1};
// LuaState::StatesDigest: the wrappers' bytes, weighted.
std::atomic<std::uint64_t> statesDigest{0};
// LuaState::ValuesDigest: every state a wrapper owns adds the changes of its values' digest here,
// weighted, counts the values the digest reads and how many of those were charged (lua_setvaluessink;
// main thread only, as the states are).
unsigned long long valuesDigest[3] = {0, 0, 0};
// LuaState::GeneratorsDigest: the parts of the states' own generators, weighted (main thread only).
std::uint64_t generatorsDigest = 0;

// A generator's part in GeneratorsDigest: its seed and the values it gave, 0 for one as a state gets
// it (seed 1, none given), so that a state whose scripts never draw adds nothing.
std::uint64_t GeneratorPart(const math::RandomGenerator& generator) {
  const auto of = [](std::uint32_t seed, std::uint32_t calls) { return common::Spread((std::uint64_t{seed} << 32) | calls); };
  return of(generator.GetSeed(), generator.GetCalls()) - of(1, 0);
}

// Takes the growth of a block from the process's budget; false when it does not fit.
bool ReserveBytes(std::int64_t bytes) {
  std::int64_t used = memoryInUse.load();
  do {
    if (used + bytes > memoryBudget.load()) return false;
  } while (!memoryInUse.compare_exchange_weak(used, used + bytes));
  return true;
}

// Every allocation of a state goes through here: the process's budget for all states, then the
// block. Shrinking and freeing never fail.
void* CountedAllocate(void* block, std::size_t oldSize, std::size_t newSize) {
  if (newSize == 0) {
    std::free(block);
    memoryInUse -= static_cast<std::int64_t>(oldSize);
    return nullptr;
  }
  const std::int64_t growth = static_cast<std::int64_t>(newSize) - static_cast<std::int64_t>(oldSize);
  if (growth > 0 && !ReserveBytes(growth)) return nullptr;
  void* result = std::realloc(block, newSize);
  if (result == nullptr) {
    if (growth > 0) memoryInUse -= growth;
    return nullptr;
  }
  if (growth < 0) memoryInUse += growth;
  if (growth > 0) {
    const int fill = newMemoryFill.load(std::memory_order_relaxed);
    if (fill >= 0) std::memset(static_cast<char*>(result) + oldSize, fill, static_cast<std::size_t>(growth));
  }
  return result;
}

// CountedAllocate, charged to the running call as work (ChargeUnseen): a block that grows costs its new
// size, the memory it takes and the bytes of the old block moved into it.
void* ChargedAllocate(void* block, std::size_t oldSize, std::size_t newSize) {
  void* result = CountedAllocate(block, oldSize, newSize);
  if (result != nullptr && newSize > oldSize) ChargeUnseen(static_cast<std::int64_t>(newSize));
  return result;
}

// Allocator of a state its wrapper has let go of (replaced or closed while a call still runs in it, or
// closing): the wrapper may be gone by the time the last blocks are freed (an object released by the
// state can own the wrapper), so the state counts in the process's memory alone. What the rest of the
// call grows it by is charged to the call as before (the object's own script after its death).
void* AllocateWithoutWrapper(void*, void* block, std::size_t oldSize, std::size_t newSize) {
  return ChargedAllocate(block, oldSize, newSize);
}

}  // namespace

std::int64_t InstructionBudget() { return instructionBudget.load(); }

namespace {

std::atomic<std::int64_t> outputBudget{DefaultOutputBudget};
std::atomic<std::int64_t> outputUsed{0};
std::atomic<bool> outputRefused{false};
// What a descriptor's Save wrote this game: the bytes, and every path saved.
std::mutex savedMutex;
std::int64_t savedBytes = 0;
std::set<std::wstring> savedPaths;

}  // namespace

bool TakeScriptOutput(std::size_t bytes) {
  std::int64_t used = outputUsed.load();
  do {
    if (static_cast<double>(used) + static_cast<double>(bytes) > static_cast<double>(outputBudget.load())) {
      if (!outputRefused.exchange(true)) {
        debug::LogLine((common::format(L"Scripts: %d bytes of output this game, the most they may write: further "
                                       L"lines are refused") %
                        outputBudget.load())
                           .str());
      }
      return false;
    }
  } while (!outputUsed.compare_exchange_weak(used, used + static_cast<std::int64_t>(bytes)));
  return true;
}

std::string ScriptOutputFull() {
  return "refused, the scripts have written " + std::to_string(outputBudget.load()) +
         " bytes, all they may write this game";
}

bool TakeSavedFile(const std::wstring& path, std::size_t bytes) {
  const std::lock_guard<std::mutex> lock(savedMutex);
  const auto size = static_cast<std::int64_t>(bytes);
  const bool newFile = savedPaths.count(path) == 0;
  if (savedBytes + size > SavedBytesPerGame ||
      savedPaths.size() + (newFile ? 1 : 0) > static_cast<std::size_t>(SavedFilesPerGame)) {
    return false;
  }
  savedBytes += size;
  if (newFile) savedPaths.insert(path);
  return true;
}

void ResetGameBudgets() {
  outputUsed = 0;
  outputRefused = false;
  {
    const std::lock_guard<std::mutex> lock(savedMutex);
    savedBytes = 0;
    savedPaths.clear();
  }
  ResetScriptDataWrites();
  ResetScriptChanges();
}

void SetOutputBudget(std::int64_t bytes) { outputBudget = bytes; }
void SetInstructionBudget(std::int64_t instructions) {
  instructionBudget = std::max<std::int64_t>(instructions, InstructionStep);
}
std::int64_t MemoryBudget() { return memoryBudget.load(); }
void SetMemoryBudget(std::int64_t bytes) { memoryBudget = bytes; }
void FillNewScriptMemory(int byte) { newMemoryFill = byte; }
std::int64_t MemoryInUse() { return memoryInUse.load(); }

// What a state made by a wrapper needs beyond the wrapper: it outlives a wrapper destroyed while a
// call runs in the state (registry slot RunControlSlot).
struct RunControl {
  // Calls of the engine into the state in progress.
  int depth = 0;
  // The wrapper closed the state during a call: closed once the outermost call returns.
  bool closePending = false;
  // Counts given back by the collector, dropped once control has left the state.
  std::vector<boost::intrusive_ptr<common::basic_counted>> released;
  // The state's own generator, and the one its scripts draw from (the game's, once bound).
  math::RandomGenerator own;
  math::RandomGenerator* random = &own;
  // The state's weight in the digests while its wrapper owns it (LuaState::Enlist), 0 before and after:
  // what its own generator adds to GeneratorsDigest, what its calls add to ChangesDigest.
  std::uint64_t weight = 0;
  // GeneratorPart of `own` as it stands.
  std::uint64_t ownPart = 0;

  // `own` drew or was seeded: its part, and GeneratorsDigest with it.
  void OwnChanged() {
    const std::uint64_t part = GeneratorPart(own);
    generatorsDigest += weight * (part - ownPart);
    ownPart = part;
  }
  // What the outermost call in the state runs, for the budget's error.
  const char* script = nullptr;
  const char* entry = nullptr;
  // The wrapper that closed the state while a call ran in it, as long as that wrapper lives and has made
  // no state since: the methods bound in the state still reach their object through it.
  LuaState* closedBy = nullptr;
  // The wrapper has let go of the state for good while a call still runs in it: the objects its methods
  // are bound to may be gone. Which wrapper it was, for the hosts whose functions take their object as
  // an argument (a group's table).
  bool ownerGone = false;
  const LuaState* goneFrom = nullptr;

  // The state closes now: its wrapper no longer waits for it.
  void Forget() {
    if (closedBy != nullptr) closedBy->closing_ = nullptr;
    closedBy = nullptr;
  }
};

namespace {

// The registry's own entries of ours are kept under numbers, never under an address: a key that is an
// address (a light userdata) hashes to a different place in every run of the program, which lays the
// registry out differently, and the collector, walking it in that order, marks the state's objects in
// an order that differs from run to run. What a script sees of the collector (collectgarbage("count"),
// what its weak tables lose, when) would then differ between the runs of one game. Negative numbers:
// luaL_ref's references are positive.
constexpr int RunControlSlot = -1;
constexpr int AlertRunningSlot = -2;

RunControl* ControlOf(lua_State* state) {
  lua_rawgeti(state, LUA_REGISTRYINDEX, RunControlSlot);
  auto* control = static_cast<RunControl*>(lua_touserdata(state, -1));
  lua_pop(state, 1);
  return control;
}

int RegisterControl(lua_State* state) {
  void* control = lua_touserdata(state, 1);
  lua_pushlightuserdata(state, control);
  lua_rawseti(state, LUA_REGISTRYINDEX, RunControlSlot);
  return 0;
}

// Drops the counts the collector gave back; their destructors may close wrappers of this state, which
// the raised depth turns into a pending close.
void DropReleased(RunControl& control) {
  ++control.depth;
  while (!control.released.empty()) {
    auto released = std::move(control.released);
    control.released.clear();
    released.clear();
  }
  --control.depth;
}

void CloseState(lua_State* state) {
  RunControl* control = ControlOf(state);
  lua_setallocf(state, &AllocateWithoutWrapper, nullptr);
  if (control != nullptr) {
    control->Forget();
    ++control->depth;
  }
  {
    // Freeing a state is the host's work (an object's state closed at its death, during another
    // object's call), not a script's: its collector's last sweep is charged to nobody. What it frees was
    // charged as it grew.
    const UnchargedScope uncharged;
    lua_close(state);
  }
  if (control != nullptr) {
    DropReleased(*control);
    delete control;
  }
}

// The wrapper that made the state has let go of it for good: the state may no longer lead to it, and the
// methods bound in it refuse to run.
void Disown(lua_State* state, RunControl& control, const LuaState* wrapper) {
  control.Forget();
  control.ownerGone = true;
  control.goneFrom = wrapper;
  lua_pushnil(state);
  lua_setfield(state, LUA_REGISTRYINDEX, "_LuaObject");
}

// Closes the state now, or once the outermost call in it returns. Meanwhile the state stays with the
// wrapper `keptBy` (the one that closed it, while that one lives), or with none: `wrapper`, the one that
// made it, has let go of it for good.
void ReleaseState(lua_State* state, LuaState* keptBy, const LuaState* wrapper) {
  RunControl* control = ControlOf(state);
  if (control == nullptr || control->depth == 0) {
    CloseState(state);
    return;
  }
  // The wrapper is empty from now on: the state may no longer count its blocks in it.
  lua_setallocf(state, &AllocateWithoutWrapper, nullptr);
  control->closePending = true;
  if (keptBy != nullptr) {
    control->closedBy = keptBy;
  } else {
    Disown(state, *control, wrapper);
  }
}

// A script error with no protected call to catch it (the engine touched a state whose metatables a
// script has rigged, or ran out of memory outside a call). The script engine would end the process
// after this function; an engine failure lets the host decide.
int Panic(lua_State* state) {
  const std::string message = ToNarrowString(state, -1);
  throw common::failure(COMMON_HERE, L"Script error outside a protected call: %s") % WideText(message);
}

// The mark that _ALERT is running in the state (shared by its coroutines). Setting it before the first
// call may need memory (a raised memory error is an ordinary script error); clearing it never does.
void SetAlertRunning(lua_State* state, bool running) {
  if (running) {
    lua_pushboolean(state, 1);
  } else {
    lua_pushnil(state);
  }
  lua_rawseti(state, LUA_REGISTRYINDEX, AlertRunningSlot);
}

void CountInstructions(lua_State* state, lua_Debug*);

// What one outermost call of the engine into scripts may still run, shared by every state the call
// enters on this thread: a script that runs another one (DoObjectScript) or sets off hooks in other
// states (an order, damage, an event handler) pays for what they run from its own budget.
struct BudgetRun {
  // Calls of the engine into scripts in progress, in any state.
  int depth = 0;
  // The instructions charged since the outermost call began (or the last one ended).
  std::int64_t used = 0;
  // Past the budget: every script of the call stops at its next instruction.
  bool stopped = false;
  // A stopped script's _ALERT runs, on an allowance of its own that all the call's reports share.
  bool reporting = false;
  std::int64_t reported = 0;
  // Stopped before it began: the tick's allowance was spent.
  bool tickSpent = false;
  // Stopped at a call nested deeper than MaxScriptNesting.
  bool tooDeep = false;
  // Bytes grown by or compared out of the count hook's sight, short of an instruction's worth.
  std::int64_t unseen = 0;
};

thread_local BudgetRun run;

// Open while the engine makes what a state lacks on its own behalf (UnchargedScope).
thread_local int unchargedDepth = 0;

// The thread that runs scripts now (ThreadScope).
thread_local lua_State* runningThread = nullptr;

// The tick being run (TickScope), and what its outermost calls have run so far.
struct TickRun {
  int depth = 0;
  std::int64_t used = 0;
};

thread_local TickRun tickRun;

// Counts from the next instruction of the thread, in steps of `step`.
void ResetHook(lua_State* state, int step) { lua_sethook(state, &CountInstructions, LUA_MASKCOUNT, step); }

std::string ScriptName(const char* script) {
  if (script == nullptr || script[0] == '\0') return "a script";
  return ShowChunkName(script);
}

// Past the budget: this and every later instruction of the thread raises, until control has left
// the script.
[[noreturn]] void StopScript(lua_State* state, RunControl& control) {
  ResetHook(state, 1);
  // Without a script of the call's own (a metatable run by a host's lookup), the one running.
  const char* script = control.script;
  lua_Debug running{};
  if (script == nullptr && lua_getstack(state, 0, &running) != 0 && lua_getinfo(state, "S", &running) != 0) {
    script = running.source;
  }
  const char* entry = control.entry != nullptr ? control.entry : "its main chunk";
  if (run.tickSpent) {
    lua_pushfstring(state, "%s: %s stopped: the scripts of this tick ran more than %f instructions",
                    ScriptName(script).c_str(), entry, static_cast<double>(InstructionBudget() * TickBudgets));
  } else if (run.tooDeep) {
    lua_pushfstring(state, "%s: %s stopped: calls into scripts nested more than %d deep", ScriptName(script).c_str(),
                    entry, MaxScriptNesting);
  } else {
    lua_pushfstring(state, "%s: %s stopped after more than %d instructions", ScriptName(script).c_str(), entry,
                    static_cast<int>(InstructionBudget()));
  }
  lua_error(state);
  std::abort();  // lua_error does not return
}

// Adds work to the run; true when it is past the budget.
bool AddWork(std::int64_t work) {
  std::int64_t& used = run.reporting ? run.reported : run.used;
  used += work;
  if (used <= InstructionBudget()) return false;
  if (!run.reporting) run.stopped = true;
  return true;
}

void Charge(lua_State* state, RunControl& control, std::int64_t work) {
  if (AddWork(work)) StopScript(state, control);
}

// The count hook of every thread of a state made by a wrapper.
void CountInstructions(lua_State* state, lua_Debug*) {
  RunControl* control = ControlOf(state);
  if (control == nullptr) return;
  const int step = lua_gethookcount(state);
  Charge(state, *control, step);
  // A thread stopped once counts in whole steps again under a new budget.
  if (step != InstructionStep) ResetHook(state, InstructionStep);
}

}  // namespace

void ChargeUnseen(std::int64_t bytes) {
  if (run.depth == 0 || unchargedDepth > 0) return;
  run.unseen += bytes;
  const std::int64_t work = run.unseen / UnseenBytesPerInstruction;
  run.unseen %= UnseenBytesPerInstruction;
  if (work > 0 && AddWork(work) && runningThread != nullptr) {
    lua_sethook(runningThread, &CountInstructions, LUA_MASKCOUNT, 1);
  }
}

bool PastBudget() {
  if (run.depth == 0 || unchargedDepth > 0) return false;
  return run.reporting ? run.reported > InstructionBudget() : run.stopped;
}

void ChargeInstructions(lua_State* state, double work) {
  if (!(work > 0)) return;
  RunControl* control = ControlOf(state);
  if (control == nullptr) return;
  const double budget = static_cast<double>(InstructionBudget());
  Charge(state, *control, work > budget ? static_cast<std::int64_t>(budget) + 1 : static_cast<std::int64_t>(work));
}

void StopIfPastBudget(lua_State* state) {
  if (!run.stopped || run.reporting) return;
  RunControl* control = ControlOf(state);
  if (control != nullptr) StopScript(state, *control);
}

namespace {

// The values the digest read since the engine last charged them (LUAI_DIGESTBATCH at a time), charged
// now to the running call: at its end, and before what it does not pay for.
void ChargeValuesRead() {
  const std::uint64_t read = valuesDigest[1] - valuesDigest[2];
  valuesDigest[2] = valuesDigest[1];
  if (read > 0) ChargeUnseen(static_cast<std::int64_t>(read) * DigestValueCost);
}

// What the digest read before now is charged to nobody.
void ForgetValuesRead() { valuesDigest[2] = valuesDigest[1]; }

}  // namespace

UnchargedScope::UnchargedScope() {
  if (unchargedDepth == 0) ChargeValuesRead();
  ++unchargedDepth;
}

UnchargedScope::~UnchargedScope() {
  if (--unchargedDepth == 0) ForgetValuesRead();
}

ThreadScope::ThreadScope(lua_State* thread) : previous_(runningThread) {
  if (thread != nullptr) runningThread = thread;
}

ThreadScope::~ThreadScope() {
  runningThread = previous_;
  // A coroutine stopped by the budget: the thread that resumed it stops at its next instruction too.
  if (previous_ != nullptr && run.stopped && !run.reporting) ResetHook(previous_, 1);
}

RunScope::RunScope(lua_State* state, const char* script, const char* entry)
    : state_(state), control_(ControlOf(state)), running_(state) {
  if (control_ == nullptr) return;
  const bool outermost = run.depth == 0;
  if (outermost) {
    run = BudgetRun();
    // The call pays for what the digest reads from its first instruction on.
    ForgetValuesRead();
    // The tick's allowance spent: this call stops at its first instruction.
    if (tickRun.depth > 0 && tickRun.used >= InstructionBudget() * TickBudgets) {
      run.stopped = run.tickSpent = true;
      // Nothing left for its report either (a script's own _ALERT; the engine's runs no instruction).
      run.used = run.reported = InstructionBudget();
    }
  }
  if (control_->depth == 0) {
    // Outside every call, counts the collector gave back while the host worked on the stack can go now.
    DropReleased(*control_);
    control_->script = script;
    control_->entry = entry;
    // The state counts from its next instruction, whatever it ran before. One entered from another
    // state's call pays a step up front: what it runs short of a whole step is counted nowhere else,
    // and a script could set off short runs of another without end.
    if (!outermost) AddWork(InstructionStep);
    ResetHook(state, InstructionStep);
  }
  // Nested too deep: this call and every script of the outermost one stop at their next instruction,
  // as past the budget.
  if (run.depth >= MaxScriptNesting && !run.stopped) {
    run.stopped = run.tooDeep = true;
    run.used = InstructionBudget();
  }
  // Stopped already: the script stops at its first instruction (a chunk stops while it loads).
  if (run.stopped && !run.reporting) ResetHook(state, 1);
  ++control_->depth;
  ++run.depth;
}

RunScope::~RunScope() {
  if (control_ == nullptr) return;
  if (control_->depth == 1) {
    DropReleased(*control_);
    control_->script = control_->entry = nullptr;
  }
  // What runs outside the calls (a metatable of the script's met by the host) gets a budget too.
  if (run.depth == 1) ChargeValuesRead();
  if (--run.depth == 0) {
    if (tickRun.depth > 0) tickRun.used += run.used + run.reported;
    run = BudgetRun();
  }
  if (--control_->depth == 0 && control_->closePending) CloseState(state_);
}

TickScope::TickScope() {
  if (tickRun.depth++ == 0) tickRun.used = 0;
}

TickScope::~TickScope() { --tickRun.depth; }

void ReleaseLater(lua_State* state, boost::intrusive_ptr<common::basic_counted> object) {
  RunControl* control = ControlOf(state);
  if (control == nullptr) return;
  try {
    control->released.push_back(std::move(object));
  } catch (const std::bad_alloc&) {
    // Nothing left to remember it with: given back at once, as a state without wrapper does.
  }
}

bool OwnerGone(lua_State* state) {
  const RunControl* control = ControlOf(state);
  return control != nullptr && control->ownerGone;
}

bool OwnerGoneFrom(lua_State* state, const LuaState& wrapper) {
  const RunControl* control = ControlOf(state);
  return control != nullptr && control->ownerGone && control->goneFrom == &wrapper;
}

int DrawRandom(lua_State* state) {
  RunControl* control = ControlOf(state);
  if (control == nullptr) return -1;
  if (control->random != &control->own) return control->random->Next();
  const int value = control->own.Next();
  control->OwnChanged();
  return value;
}

bool SeedRandom(lua_State* state, std::uint32_t seed) {
  RunControl* control = ControlOf(state);
  if (control == nullptr) return false;
  if (control->random != &control->own) {
    control->random->SetSeed(seed);
    return true;
  }
  control->own.SetSeed(seed);
  control->OwnChanged();
  return true;
}

std::uint64_t DigestWeightOf(lua_State* state) {
  const RunControl* control = ControlOf(state);
  return control != nullptr ? control->weight : 0;
}

void LuaState::SetRandomGenerator(math::RandomGenerator* generator) {
  if (state_ == nullptr) throw common::failure(COMMON_HERE, L"No script state to bind a generator to");
  RunControl* control = ControlOf(state_);
  control->random = generator != nullptr ? generator : &control->own;
}

math::RandomGenerator& LuaState::GetRandomGenerator() const {
  if (state_ == nullptr) throw common::failure(COMMON_HERE, L"No script state");
  return *ControlOf(state_)->random;
}

LuaState::LuaState(bool create) {
  if (create) Create();
}

LuaState::LuaState(lua_State* view) : state_(view) {}

LuaState::~LuaState() {
  Close();
  LetGoOfClosing();
}

void LuaState::LetGoOfClosing() {
  lua_State* closing = closing_;
  if (closing == nullptr) return;
  closing_ = nullptr;
  Disown(closing, *ControlOf(closing), this);
}

std::uint64_t LuaState::StatesDigest() { return statesDigest.load(std::memory_order_relaxed); }

void LuaState::SetBytesInUse(std::int32_t bytes) {
  // Two's complement arithmetic: the digest takes the change whichever way it goes.
  const std::uint64_t change = static_cast<std::uint64_t>(std::int64_t{bytes} - std::int64_t{bytesInUse_});
  statesDigest.fetch_add(change * digestWeight_, std::memory_order_relaxed);
  bytesInUse_ = bytes;
}

void LuaState::Enlist() {
  lua_setvaluessink(state_, valuesDigest, digestWeight_);
  RunControl* control = ControlOf(state_);
  control->weight = digestWeight_;
  generatorsDigest += control->weight * control->ownPart;
  enlisted_ = true;
}

void LuaState::Unlist(lua_State* state) {
  if (!enlisted_) return;
  enlisted_ = false;
  // The state may live on until a call in it returns: its changes reach nobody's sum any more.
  lua_setvaluessink(state, nullptr, 0);
  RunControl* control = ControlOf(state);
  generatorsDigest -= control->weight * control->ownPart;
  control->weight = 0;
}

std::uint64_t LuaState::ValuesDigest() { return valuesDigest[0]; }

std::uint64_t LuaState::GeneratorsDigest() { return generatorsDigest; }

std::uint64_t LuaState::ValuesDigestReads() { return valuesDigest[1]; }

void LuaState::SetDigestTag(std::uint32_t tag) {
  // Odd and spread: every tag's weight is a unit, and a state's change never vanishes from the sum.
  const std::uint64_t weight = ((std::uint64_t{tag} * 0x9e3779b97f4a7c15ull) << 1) | 1u;
  const auto bytes = static_cast<std::uint64_t>(std::int64_t{bytesInUse_});
  statesDigest.fetch_add(bytes * weight - bytes * digestWeight_, std::memory_order_relaxed);
  digestWeight_ = weight;
  if (enlisted_) {
    lua_setvaluessink(state_, valuesDigest, digestWeight_);
    RunControl* control = ControlOf(state_);
    generatorsDigest += (weight - control->weight) * control->ownPart;
    control->weight = weight;
  }
}

void* LuaState::Allocate(void* wrapper, void* block, std::size_t oldSize, std::size_t newSize) {
  auto& self = *static_cast<LuaState*>(wrapper);
  if (newSize == 0) {
    CountedAllocate(block, oldSize, newSize);
    self.SetBytesInUse(self.bytesInUse_ - static_cast<std::int32_t>(oldSize));
    return nullptr;
  }
  // The counters are 32 bits: a state may not grow beyond what they can count. The script engine
  // reports the refusal as a memory error; shrinking never fails.
  const std::int64_t next = std::int64_t{self.bytesInUse_} + static_cast<std::int64_t>(newSize) -
                            static_cast<std::int64_t>(oldSize);
  if (newSize > oldSize && next > std::numeric_limits<std::int32_t>::max()) return nullptr;
  void* result = ChargedAllocate(block, oldSize, newSize);
  if (result == nullptr) return nullptr;
  self.SetBytesInUse(static_cast<std::int32_t>(next));
  if (self.bytesInUse_ > self.peakBytes_) self.peakBytes_ = self.bytesInUse_;
  return result;
}

void LuaState::Create() {
  // A state closed while its call goes on is the old script's: its methods no longer reach the object.
  LetGoOfClosing();
  // The old state is closed last: closing it may release the object that holds this wrapper, whose
  // destructor then closes the new state.
  lua_State* old = owns_ ? state_ : nullptr;
  Unlist(state_);
  state_ = nullptr;
  owns_ = false;
  // Every block of the old state goes (uncounted, see CloseState); the peak stays.
  SetBytesInUse(0);

  lua_State* state = lua_newstate(&LuaState::Allocate, this);
  if (state == nullptr) {
    if (old != nullptr) ReleaseState(old, nullptr, this);
    throw common::failure(COMMON_HERE, L"Unable to create a script state");
  }
  state_ = state;
  owns_ = true;
  lua_atpanic(state, &Panic);
  auto control = std::make_unique<RunControl>();
  int status = lua_cpcall(state, &RegisterControl, control.get());
  if (status == 0) {
    control.release();
    ResetHook(state, InstructionStep);
    status = lua_cpcall(state, &SetUpSandbox, this);
  }
  if (status != 0) {
    const std::wstring message = ToString(-1);
    Close();
    if (old != nullptr) ReleaseState(old, nullptr, this);
    throw common::failure(COMMON_HERE, L"Unable to set up a script state: %s") % message;
  }
  Enlist();
  if (old != nullptr) ReleaseState(old, nullptr, this);
}

void LuaState::Close() {
  lua_State* state = state_;
  const bool owned = owns_;
  Unlist(state);
  state_ = nullptr;
  owns_ = false;
  SetBytesInUse(0);
  peakBytes_ = 0;
  if (!owned || state == nullptr) return;
  LetGoOfClosing();
  // Closed later, the state stays with this wrapper meanwhile: the methods bound in it keep their
  // object, which owns the wrapper.
  if (RunControl* control = ControlOf(state); control != nullptr && control->depth > 0) closing_ = state;
  // Last step: closing may release the object that holds this wrapper.
  ReleaseState(state, this, this);
}

LuaState* LuaState::FromState(lua_State* state) {
  lua_getfield(state, LUA_REGISTRYINDEX, "_LuaObject");
  auto* wrapper = static_cast<LuaState*>(lua_touserdata(state, -1));
  lua_pop(state, 1);
  return wrapper;
}

// The script run may destroy this wrapper: after the call, only locals are used.
bool LuaState::DoString(const std::wstring& text, const std::wstring& chunkName) {
  return DoString(NarrowText(text), chunkName);
}

bool LuaState::DoString(const std::string& bytes, const std::wstring& chunkName) {
  if (state_ == nullptr) throw common::failure(COMMON_HERE, L"No script state to run %s") % chunkName;
  lua_State* state = state_;
  const std::string narrowName = NarrowText(chunkName);
  RunScope scope(state, narrowName.c_str());
  int status;
  {
    StringChunkReader reader(bytes);
    status = LoadChunk(state, reader, narrowName.c_str());
  }
  if (status == 0) status = lua_pcall(state, 0, LUA_MULTRET, 0);
  ReportError(state, status);
  return status == 0;
}

bool LuaState::Call(int argumentCount, int resultCount, const char* entry) {
  if (state_ == nullptr) throw common::failure(COMMON_HERE, L"No script state to call");
  lua_State* state = state_;
  // The script the function was written in, for the budget's error; the function stays on the
  // stack while it runs, and its name with it.
  lua_Debug function{};
  if (lua_isfunction(state, -argumentCount - 1)) {
    lua_pushvalue(state, -argumentCount - 1);
    lua_getinfo(state, ">S", &function);
  }
  const std::string shown =
      entry != nullptr ? std::string("\"") + entry + "\"" : "the function of line " + std::to_string(function.linedefined);
  RunScope scope(state, function.source, shown.c_str());
  const int status = lua_pcall(state, argumentCount, resultCount, 0);
  ReportError(state, status);
  return status == 0;
}

void LuaState::ReportError(lua_State* state, int status) {
  if (status == 0) return;
  // A global is read raw: a script's metatable on the globals must not raise here.
  lua_pushstring(state, "_ALERT");
  lua_rawget(state, LUA_GLOBALSINDEX);
  if (!lua_isfunction(state, -1)) {
    lua_pop(state, 2);
    return;
  }
  // An error while _ALERT runs is not handed to it again: an engine _ALERT that fails (the log cannot be
  // written) would be called for its own failure until the stack runs out.
  lua_rawgeti(state, LUA_REGISTRYINDEX, AlertRunningSlot);
  const bool running = lua_toboolean(state, -1) != 0;
  lua_pop(state, 1);
  if (running) {
    // Traced as the script's output: a script that fails this way every call would fill the log.
    const std::string message = ToNarrowString(state, -2);
    if (TakeScriptOutput(message.size())) debug::trace(L"Error while _ALERT runs: %s\n") % WideText(message);
    lua_pop(state, 2);
    return;
  }
  lua_insert(state, -2);
  SetAlertRunning(state, true);
  // A script stopped by its budget still reports: _ALERT runs on an allowance of its own (one budget
  // for all the reports of the call), and the script stays stopped after it.
  const bool stopped = run.stopped && !run.reporting && ControlOf(state) != nullptr;
  if (stopped) {
    run.reporting = true;
    ResetHook(state, run.reported >= InstructionBudget() ? 1 : InstructionStep);
  }
  // Protected, so that a failing _ALERT ends neither the call that reported nor the process.
  const int alertStatus = lua_pcall(state, 1, 0, 0);
  if (stopped) {
    run.reporting = false;
    ResetHook(state, 1);
  }
  SetAlertRunning(state, false);
  if (alertStatus != 0) {
    const std::string message = ToNarrowString(state, -1);
    if (TakeScriptOutput(message.size())) debug::trace(L"_ALERT failed: %s\n") % WideText(message);
    lua_pop(state, 1);
  }
}

void LuaState::Error(const std::string& text, int level) {
  luaL_where(state_, level);
  lua_pushlstring(state_, text.data(), text.size());
  lua_concat(state_, 2);
  lua_error(state_);
  std::abort();  // lua_error does not return
}

void LuaState::ErrorW(const std::wstring& text, int level) { Error(NarrowText(text), level); }

// --- Stack operations ------------------------------------------------------------------------------

int LuaState::GetGlobal(const char* name) {
  lua_getfield(state_, LUA_GLOBALSINDEX, name);
  return 1;
}

void LuaState::SetGlobal(const char* name) {
  lua_setfield(state_, LUA_GLOBALSINDEX, name);
}

int LuaState::GetGlobalW(const std::wstring& name) { return GetGlobal(NarrowText(name).c_str()); }

void LuaState::SetGlobalW(const std::wstring& name) { SetGlobal(NarrowText(name).c_str()); }

int LuaState::GetRegistryW(const std::wstring& name) {
  lua_getfield(state_, LUA_REGISTRYINDEX, NarrowText(name).c_str());
  return 1;
}

void LuaState::SetRegistryW(const std::wstring& name) {
  lua_setfield(state_, LUA_REGISTRYINDEX, NarrowText(name).c_str());
}

int LuaState::GetField(int index, const char* key) {
  lua_getfield(state_, index, key);
  return 1;
}

void LuaState::SetField(int index, const char* key) {
  lua_setfield(state_, index, key);
}

int LuaState::GetFieldStr(int index, const std::string& key) { return GetField(index, key.c_str()); }

void LuaState::SetFieldStr(int index, const std::string& key) { SetField(index, key.c_str()); }

int LuaState::GetFieldW(int index, const std::wstring& key) { return GetField(index, NarrowText(key).c_str()); }

void LuaState::SetFieldW(int index, const std::wstring& key) { SetField(index, NarrowText(key).c_str()); }

int LuaState::GetTable(int index) {
  lua_gettable(state_, index);
  return 1;
}

void LuaState::SetTable(int index) {
  lua_settable(state_, index);
}

void LuaState::SetMetatable(int index) {
  lua_setmetatable(state_, index);
}

int LuaState::RawGetI(int index, int n) {
  lua_rawgeti(state_, index, n);
  return 1;
}

void LuaState::RawSetI(int index, int n) {
  lua_rawseti(state_, index, n);
}

int LuaState::CreateTable(int arraySize, int recordSize) {
  lua_createtable(state_, arraySize, recordSize);
  return 1;
}

bool LuaState::Next(int index) { return lua_next(state_, index) != 0; }

int LuaState::GetTop() const { return lua_gettop(state_); }

void LuaState::SetTop(int index) { lua_settop(state_, index); }

int LuaState::PushValue(int index) {
  lua_pushvalue(state_, index);
  return 1;
}

void LuaState::Pop(int count) { lua_settop(state_, -count - 1); }

int LuaState::PushBoolean(bool value) {
  lua_pushboolean(state_, value ? 1 : 0);
  return 1;
}

int LuaState::PushNumber(double value) {
  lua_pushnumber(state_, value);
  return 1;
}

int LuaState::PushInteger(std::int32_t value) {
  lua_pushinteger(state_, value);
  return 1;
}

int LuaState::PushNil() {
  lua_pushnil(state_);
  return 1;
}

int LuaState::PushLightUserdata(void* pointer) {
  lua_pushlightuserdata(state_, pointer);
  return 1;
}

int LuaState::PushString(const std::wstring& text) {
  const std::string narrow = NarrowText(text);
  lua_pushlstring(state_, narrow.data(), narrow.size());
  return 1;
}

double LuaState::ToNumber(int index) const { return lua_tonumber(state_, index); }

std::int32_t LuaState::ToInteger(int index) const { return math::ToInt32(lua_tonumber(state_, index)); }

bool LuaState::ToBoolean(int index) const { return lua_toboolean(state_, index) != 0; }

void* LuaState::ToUserdata(int index) const { return lua_touserdata(state_, index); }

std::wstring LuaState::ToString(int index) const { return WideText(ToNarrowString(state_, index)); }

bool LuaState::IsNil(int index) const { return lua_type(state_, index) == LUA_TNIL; }
bool LuaState::IsBoolean(int index) const { return lua_type(state_, index) == LUA_TBOOLEAN; }
bool LuaState::IsNumber(int index) const { return lua_type(state_, index) == LUA_TNUMBER; }
bool LuaState::IsString(int index) const { return lua_type(state_, index) == LUA_TSTRING; }
bool LuaState::IsTable(int index) const { return lua_type(state_, index) == LUA_TTABLE; }
bool LuaState::IsFunction(int index) const { return lua_type(state_, index) == LUA_TFUNCTION; }

bool LuaState::IsUserdata(int index) const {
  const int type = lua_type(state_, index);
  return type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA;
}

std::string ToNarrowString(lua_State* state, int index) {
  std::size_t length = 0;
  switch (lua_type(state, index)) {
    case LUA_TSTRING: {
      const char* text = lua_tolstring(state, index, &length);
      return std::string(text, length);
    }
    case LUA_TNUMBER: {
      // Converted on a copy: converting in place would turn a key being iterated into a string.
      lua_pushvalue(state, index);
      const char* text = lua_tolstring(state, -1, &length);
      std::string result(text, length);
      lua_pop(state, 1);
      return result;
    }
    default:
      return std::string();
  }
}

}  // namespace scripts
