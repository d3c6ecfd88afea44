// The script engine's own header of the project (its LUA_USER_H, included at the end of lua.h in every
// file of the engine; LuaEngine.cmake): what the project's changes to the engine (project.patch) call,
// and the engine's conversions of numbers made the same on every machine. Compiled with the engine,
// which is C++ here.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace scripts {

// Work the engine does inside one instruction, out of the count hook's sight, by kind (what each costs:
// ScriptBudgets.h, LuaOperators.cpp; which walks come with their first steps free: below). Never raises
// (the engine is in the middle of an operation): past the budget the running thread stops at its next
// instruction.
enum class EngineWork {
  Bytes,      // copied into a concatenation's buffer, compared when a string is interned, read as a number
  Compare,    // a piece of a string compared with < or <=: its bytes
  Traversal,  // a step of next: the slots it passes
  Slots,      // slots a table's rehash counts
  Chain,      // steps along a hash chain (a table's, the string table's)
  Hops,       // __index or __newindex followed on to another table
  Values,     // a function's varargs copied where `...` stands
  Frames,     // call frames passed on the way to a level (error, getfenv, setfenv)
  Code,       // the compiler's lists of jumps and of names
  Naming,     // what an error message reads of a function to name a value: its code, its local names
  Length,     // steps of the length operator's linear search
  Error,      // an error raised: the native stack unwound to the protected call that catches it
  CollectorValues,   // values the collector reads: a table's slots, a stack's, a function's constants,
                     // the string table's chains when it shrinks, open upvalues
  CollectorObjects,  // objects the collector marks, sweeps (frees or keeps) or finalizes
  DigestValues,      // values the digest of the state's values reads (lua_valuesdigest): a store's old
                     // and new value, a table constructor's, a coroutine's stack and calls when it
                     // stops, a function made; charged LUAI_DIGESTBATCH at a time
  StringDigest,      // a string's bytes, read once for its digest (the first time it is stored or
                     // a key of a store)
};
void ChargeEngineWork(EngineWork work, std::size_t count);

// The compiler's work (EngineWork::Code), charged the same way; the count hook never runs while a chunk
// compiles, so a compilation past the budget stops here at once with the budget's error, as a syntax
// error would (none of steps charges nothing and only stops).
void ChargeCompilerWork(lua_State* state, std::size_t steps);

// The running call is past its budget (it stops at its next instruction): a collection a script asked
// for stops there rather than run to its end (lgc.c).
bool EngineBudgetSpent();

// Work a library function of the engine is about to do, charged before it starts: past the budget it
// raises the budget's error there. Elements it visits, and calls it makes.
void ChargeLibraryElements(lua_State* state, double elements);
void ChargeLibraryCall(lua_State* state);

// x ^ y, with the same bits on every machine (as math.pow).
double EnginePower(double base, double exponent);

// What the digest of a state's values (lua_valuesdigest) makes of what only the host can tell the same
// on every machine: a light userdata (an object handle by the id it names; an address by its kind
// alone, 0), and a native function (a bound function, whose first upvalue is its binding, by the
// binding's name; others 0, told apart by their number and upvalues).
std::uint64_t LightUserdataDigest(const void* value);
std::uint64_t NativeFunctionDigest(lua_CFunction function, const void* firstUpvalue);

}  // namespace scripts

// The number a table, function, userdata or thread is known by (0 for other values): given in the order
// the state makes them, the same in every run with the same script history.
LUA_API unsigned int lua_objectid(lua_State* L, int idx);

// The digest of every value the state holds, kept as the state changes (project.patch, 6.): read at once
// however much it holds. The same for the same script history on every machine and in every build.
LUA_API unsigned long long lua_valuesdigest(lua_State* L);
// Every change of that digest from now on goes, times `weight`, into sink[0] too, and sink[1] counts the
// values the digest reads as it keeps up (null: nowhere); the digest itself moves into sink[0] from the
// sum it went to before. sink[2] is the count of sink[1] up to which those values were charged: the
// engine charges what the digest read since (EngineWork::DigestValues) whenever LUAI_DIGESTBATCH more
// were read, and moves sink[2] on; the host may move it too (a call's first instruction charges none
// of what came before).
LUA_API void lua_setvaluessink(lua_State* L, unsigned long long* sink, unsigned long long weight);

#define luai_lightdigest(p) scripts::LightUserdataDigest(p)
#define luai_nativedigest(f, first) scripts::NativeFunctionDigest((f), (first))

#define luai_charge(work, count) scripts::ChargeEngineWork(scripts::EngineWork::work, (std::size_t)(count))
// The digest's values are counted as they are read and charged so many at a time: a store reads two.
#define LUAI_DIGESTBATCH 256
#define luai_chargedigest(count) luai_charge(DigestValues, count)
// The sanitizer build checks what the digest keeps against a whole reading (LUAI_DIGESTCHECK: a
// coroutine's stack, of which each stop reads only what ran since the last).
#define luai_digestcheckfailed(what)                                                              \
  (std::fprintf(stderr, "The digest of the state's values keeps %s otherwise than a whole reading\n", what), \
   std::abort())
// Every lookup walks a step or two, every `...` copies a few values, an error names its value from a
// short function: those are part of the instruction. A walk past them is charged whole.
#define LUAI_FREE_Chain 2
#define LUAI_FREE_Hops 2
#define LUAI_FREE_Values 32
#define LUAI_FREE_Frames 8
#define LUAI_FREE_Code 0
#define LUAI_FREE_Naming 32
#define luai_chargecompiler(L, steps) scripts::ChargeCompilerWork((L), (std::size_t)(steps))
#define luai_chargesteps(work, count)                                  \
  {                                                                    \
    if ((count) > LUAI_FREE_##work) luai_charge(work, (count));        \
  }
#define luai_chargehop(loop)                                           \
  {                                                                    \
    if ((loop) > LUAI_FREE_Hops) luai_charge(Hops, 1);                 \
  }
// table.sort's passes over 32 elements or fewer come free (a pass is charged when its last index is at
// least this far past its first; a sort's usual work is a few such passes an element).
#define LUAI_FREESORT 32
#define luai_chargeelements(L, n) scripts::ChargeLibraryElements((L), (n))
#define luai_chargecall(L) scripts::ChargeLibraryCall(L)
#define luai_budgetspent() scripts::EngineBudgetSpent()

// A number converted to an integer out of the integer's range (NaN, 1e300), which C leaves undefined:
// the lowest integer, as the conversion instruction of the machines the game runs on gives it; an
// unsigned one in its range exactly.
inline int luai_numtoint(double d) { return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int>(d) : INT_MIN; }
inline long luai_numtolong(double d) {
  return d >= -9223372036854775808.0 && d < 9223372036854775808.0 ? static_cast<long>(d) : LONG_MIN;
}
inline unsigned long luai_numtoulong(double d) {
  return d >= 0 && d < 18446744073709551616.0 ? static_cast<unsigned long>(d)
                                               : static_cast<unsigned long>(luai_numtolong(d));
}

#undef lua_number2int
#define lua_number2int(i, d) ((i) = luai_numtoint(d))
#undef lua_number2integer
#define lua_number2integer(i, d) ((i) = (lua_Integer)luai_numtolong(d))
#if defined(LUA_CORE)
#undef luai_numpow
#define luai_numpow(a, b) (scripts::EnginePower((a), (b)))
#endif
