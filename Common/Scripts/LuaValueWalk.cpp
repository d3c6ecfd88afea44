// The walk of a state's values for its digest (LuaValueWalk.h), in the script engine's own structures.
// The one file of ours that includes the engine's internal headers: CMakeLists.txt compiles it outside
// the batches, with the engine's source folder and definitions, so that their macros reach nothing else.
#include "Scripts/LuaValueWalk.h"

#include <algorithm>
#include <cstring>

#include "lobject.h"
#include "lstate.h"
#include "ltable.h"
#include "ltm.h"

namespace scripts {

namespace {

// What a digest says a value is: the first word of every value's digest.
enum Kind : std::uint64_t {
  NilKind = 1,
  FalseKind,
  TrueKind,
  NumberKind,
  StringKind,
  TableKind,
  LuaFunctionKind,
  NativeFunctionKind,
  UserdataKind,
  ThreadKind,
  MainThreadKind,
  LightUserdataKind,
  CycleKind,
  CutKind,
  PrototypeKind,
};

// What the part a table gives is to it.
enum TablePart { MetatablePart, KeyPart, ValuePart };

// A 64-bit finaliser: every bit of the input reaches every bit of the output.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// In order: Combine(a, b) and Combine(b, a) differ.
std::uint64_t Combine(std::uint64_t seed, std::uint64_t value) {
  return Mix(seed * 0x9e3779b97f4a7c15ull + value + 0x632be59bd9b4e019ull);
}

std::uint64_t Bytes(std::uint64_t seed, const char* data, std::size_t size) {
  std::uint64_t digest = Combine(seed, size);
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + at, 8);
    digest = Combine(digest, word);
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, data + at, size - at);
  return Combine(digest, tail);
}

std::uint64_t Number(lua_Number number) {
  // Every NaN alike: which one an operation gives is the processor's business.
  if (number != number) return Combine(NumberKind, 0x7ff8000000000000ull);
  std::uint64_t bits = 0;
  std::memcpy(&bits, &number, sizeof bits);
  return Combine(NumberKind, bits);
}

std::uint64_t String(const TString* string) {
  // A short string by the engine's own hash of it, which reads every byte of a string this short and
  // nothing but its bytes (no seed): names and keys are most of what a state holds.
  if (string->tsv.len < 32) return Combine(Combine(StringKind, string->tsv.len), string->tsv.hash);
  return Bytes(StringKind, getstr(string), string->tsv.len);
}

// What a prototype's shape says of it: where it stands in which chunk and what it holds, never where it
// lies in memory.
std::uint64_t Prototype(const Proto* proto) {
  std::uint64_t digest = Combine(PrototypeKind, static_cast<std::uint32_t>(proto->linedefined));
  for (const int value : {proto->lastlinedefined, int{proto->numparams}, int{proto->is_vararg}, int{proto->nups},
                          proto->sizecode, proto->sizek, proto->sizep}) {
    digest = Combine(digest, static_cast<std::uint32_t>(value));
  }
  return proto->source != nullptr ? Combine(digest, String(proto->source)) : digest;
}

// The metatable holds "__gc": its userdata holds an engine object, not data of its own.
bool HasFinalizer(lua_State* state, const Table* metatable) {
  const TString* gc = G(state)->tmname[TM_GC];
  for (int i = 0; i < sizenode(metatable); ++i) {
    const Node* node = &metatable->node[i];
    if (!ttisnil(gval(node)) && ttisstring(key2tval(node)) && rawtsvalue(key2tval(node)) == gc) return true;
  }
  return false;
}

// The memo's slot of a pointer: addresses place the memo's entries and nothing else.
std::size_t SlotOf(const void* object, std::size_t mask) {
  return static_cast<std::size_t>(Mix(reinterpret_cast<std::uintptr_t>(object))) & mask;
}

}  // namespace

std::uint64_t* ValueWalker::Find(const void* object) {
  const std::size_t mask = memo_.size() - 1;
  for (std::size_t at = SlotOf(object, mask);; at = (at + 1) & mask) {
    Slot& slot = memo_[at];
    if (slot.walk != walk_) return nullptr;
    if (slot.key == object) return &slot.value;
  }
}

void ValueWalker::Remember(const void* object, std::uint64_t digest) {
  if (std::uint64_t* known = Find(object)) {
    *known = digest;
    return;
  }
  if ((memoUsed_ + 1) * 2 > memo_.size()) {
    std::vector<Slot> old(memo_.size() * 2, Slot{nullptr, 0, 0});
    old.swap(memo_);
    const std::size_t mask = memo_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.walk != walk_) continue;
      std::size_t at = SlotOf(slot.key, mask);
      while (memo_[at].walk == walk_) at = (at + 1) & mask;
      memo_[at] = slot;
    }
  }
  const std::size_t mask = memo_.size() - 1;
  std::size_t at = SlotOf(object, mask);
  while (memo_[at].walk == walk_) at = (at + 1) & mask;
  memo_[at] = Slot{object, digest, walk_};
  ++memoUsed_;
}

namespace {

// One walk: the state, its rules and what it has visited.
class StateWalk {
 public:
  StateWalk(lua_State* state, const ValueWalkRules& rules, ValueWalker& walker,
       std::vector<ValueWalker::Frame>& frames)
      : state_(state), rules_(rules), walker_(walker), frames_(frames) {}

  ValueWalkResult Run();

 private:
  enum Step { Done, Value, Immediate };

  // The digest of a value that needs no frame of its own (anything but a table, function, userdata or
  // coroutine not yet met); false for one that does.
  bool Known(const TValue* value, std::uint64_t& digest);
  std::uint64_t Digest(const TValue* value);
  void Push(const TValue* value);
  Step Next(ValueWalker::Frame& frame, const TValue*& part, std::uint64_t& digest);
  static void Feed(ValueWalker::Frame& frame, std::uint64_t digest);
  static std::uint64_t Finish(const ValueWalker::Frame& frame);

  lua_State* state_;
  const ValueWalkRules& rules_;
  ValueWalker& walker_;
  std::vector<ValueWalker::Frame>& frames_;
  std::int64_t values_ = 0;
  bool cut_ = false;
  // A table's metatable as a value, for Next to give.
  TValue metatable_{};
};

bool StateWalk::Known(const TValue* value, std::uint64_t& digest) {
  switch (ttype(value)) {
    case LUA_TNIL: digest = NilKind; return true;
    case LUA_TBOOLEAN: digest = bvalue(value) ? TrueKind : FalseKind; return true;
    case LUA_TNUMBER: digest = Number(nvalue(value)); return true;
    case LUA_TLIGHTUSERDATA:
      digest = Combine(LightUserdataKind, rules_.lightUserdata ? rules_.lightUserdata(pvalue(value)) : 0);
      return true;
    case LUA_TSTRING: {
      const TString* string = rawtsvalue(value);
      // Long strings are read once a walk, and count as what they are.
      if (string->tsv.len <= 64) {
        digest = String(string);
        return true;
      }
      if (const std::uint64_t* known = walker_.Find(string)) {
        digest = *known;
        return true;
      }
      values_ += static_cast<std::int64_t>(string->tsv.len / 64);
      digest = String(string);
      walker_.Remember(string, digest);
      return true;
    }
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TUSERDATA:
    case LUA_TTHREAD: {
      const GCObject* object = gcvalue(value);
      if (ttisthread(value) && &object->th == G(state_)->mainthread) {
        // The host's own thread: what its stack holds between two calls is the host's.
        digest = MainThreadKind;
        return true;
      }
      if (ttisfunction(value) && object->cl.c.isC && object->cl.c.nupvalues == 0) {
        // A library function: nothing of its own to tell it by.
        digest = NativeFunctionKind;
        return true;
      }
      const std::uint64_t* known = walker_.Find(object);
      if (known == nullptr) return false;
      digest = *known != 0 ? *known : Combine(CycleKind, static_cast<std::uint64_t>(ttype(value)));
      return true;
    }
    default:
      digest = Combine(0, static_cast<std::uint64_t>(ttype(value)));
      return true;
  }
}

void StateWalk::Push(const TValue* value) {
  GCObject* object = gcvalue(value);
  ValueWalker::Frame frame{object, ttype(value), 0, 0, 0, NilKind, MetatablePart};
  switch (ttype(value)) {
    case LUA_TTABLE: break;
    case LUA_TFUNCTION: {
      const Closure* closure = &object->cl;
      frame.digest = closure->c.isC ? Combine(NativeFunctionKind, closure->c.nupvalues)
                                    : Combine(LuaFunctionKind, Prototype(closure->l.p));
      break;
    }
    case LUA_TUSERDATA: {
      const Udata* userdata = &object->u;
      const Table* metatable = userdata->uv.metatable;
      if (metatable == nullptr || !HasFinalizer(state_, metatable)) {
        values_ += static_cast<std::int64_t>(userdata->uv.len / 64);
        frame.digest = Bytes(UserdataKind, reinterpret_cast<const char*>(userdata + 1), userdata->uv.len);
      } else {
        // An engine object's: what it holds is an address, the state's number for it the same everywhere.
        frame.digest = Combine(Combine(UserdataKind, userdata->uv.id), userdata->uv.len);
      }
      break;
    }
    case LUA_TTHREAD: {
      const lua_State* thread = &object->th;
      frame.digest = Combine(Combine(ThreadKind, thread->status), static_cast<std::uint64_t>(thread->top - thread->stack));
      break;
    }
    default: break;
  }
  walker_.Remember(object, 0);
  frames_.push_back(frame);
}

// The parts of each kind, in order (`next` counts them):
//   table: its metatable, the values of its array part (each keyed by its index), then the key and the
//     value of each slot of its hash part that holds a value;
//   Lua function: its environment, its upvalues; native function: its upvalues;
//   userdata: its metatable; coroutine: the values on its stack.
StateWalk::Step StateWalk::Next(ValueWalker::Frame& frame, const TValue*& part, std::uint64_t& digest) {
  GCObject* object = static_cast<GCObject*>(frame.object);
  switch (frame.kind) {
    case LUA_TTABLE: {
      const Table* table = &object->h;
      if (frame.next == 0) {
        frame.next = 1;
        frame.part = MetatablePart;
        if (table->metatable == nullptr) {
          digest = NilKind;
          return Immediate;
        }
        sethvalue(state_, &metatable_, table->metatable);
        part = &metatable_;
        return Value;
      }
      const std::int64_t array = table->sizearray;
      while (frame.next <= array) {
        const TValue* value = &table->array[frame.next - 1];
        const std::int64_t index = frame.next++;
        if (ttisnil(value)) continue;
        frame.key = Number(static_cast<lua_Number>(index));
        frame.part = ValuePart;
        part = value;
        return Value;
      }
      const std::int64_t slots = 2 * static_cast<std::int64_t>(sizenode(table));
      while (frame.next - 1 - array < slots) {
        const std::int64_t at = frame.next - 1 - array;
        const Node* node = &table->node[at / 2];
        if (ttisnil(gval(node))) {
          frame.next += 2 - at % 2;
          continue;
        }
        ++frame.next;
        frame.part = at % 2 == 0 ? KeyPart : ValuePart;
        part = at % 2 == 0 ? key2tval(node) : gval(node);
        return Value;
      }
      return Done;
    }
    case LUA_TFUNCTION: {
      Closure* closure = &object->cl;
      if (closure->c.isC) {
        if (frame.next >= closure->c.nupvalues) return Done;
        const std::int64_t at = frame.next++;
        part = &closure->c.upvalue[at];
        // A bound function by its binding: its name.
        const void* thunk = reinterpret_cast<const void*>(closure->c.f);
        if (at == 0 && rules_.binding != nullptr && ttislightuserdata(part) &&
            (thunk == rules_.bindingThunks[0] || thunk == rules_.bindingThunks[1])) {
          digest = rules_.binding(pvalue(part));
          return Immediate;
        }
        return Value;
      }
      if (frame.next == 0) {
        frame.next = 1;
        sethvalue(state_, &metatable_, closure->l.env);
        part = &metatable_;
        return Value;
      }
      if (frame.next > closure->l.nupvalues) return Done;
      part = closure->l.upvals[frame.next++ - 1]->v;
      return Value;
    }
    case LUA_TUSERDATA: {
      const Udata* userdata = &object->u;
      if (frame.next > 0 || userdata->uv.metatable == nullptr) return Done;
      frame.next = 1;
      sethvalue(state_, &metatable_, userdata->uv.metatable);
      part = &metatable_;
      return Value;
    }
    case LUA_TTHREAD: {
      const lua_State* thread = &object->th;
      if (frame.next >= thread->top - thread->stack) return Done;
      part = thread->stack + frame.next++;
      return Value;
    }
    default: return Done;
  }
}

void StateWalk::Feed(ValueWalker::Frame& frame, std::uint64_t digest) {
  if (frame.kind != LUA_TTABLE) {
    frame.digest = Combine(frame.digest, digest);
    return;
  }
  switch (frame.part) {
    case MetatablePart: frame.meta = digest; break;
    case KeyPart: frame.key = digest; break;
    // Summed: the order the entries lie in does not count, only what they are.
    default: frame.digest += Combine(frame.key, digest); break;
  }
}

std::uint64_t StateWalk::Finish(const ValueWalker::Frame& frame) {
  const std::uint64_t digest =
      frame.kind == LUA_TTABLE ? Combine(Combine(TableKind, frame.digest), frame.meta) : frame.digest;
  // 0 marks an object under way.
  return digest != 0 ? digest : 1;
}

std::uint64_t StateWalk::Digest(const TValue* root) {
  std::uint64_t digest = 0;
  if (Known(root, digest)) return digest;
  Push(root);
  for (;;) {
    ValueWalker::Frame& frame = frames_.back();
    const TValue* part = nullptr;
    const Step step = cut_ ? Done : Next(frame, part, digest);
    if (step == Done) {
      digest = Finish(frame);
      walker_.Remember(frame.object, digest);
      frames_.pop_back();
      if (frames_.empty()) return digest;
      Feed(frames_.back(), digest);
      continue;
    }
    if (++values_ > rules_.limit) {
      // The rest is left out: every frame under way finishes with what it has.
      cut_ = true;
      continue;
    }
    if (step == Immediate || Known(part, digest)) {
      Feed(frame, digest);
      continue;
    }
    Push(part);
  }
}

ValueWalkResult StateWalk::Run() {
  global_State* global = G(state_);
  lua_State* main = global->mainthread;
  std::uint64_t digest = Combine(0, Digest(&global->l_registry));
  digest = Combine(digest, Digest(gt(main)));
  for (Table* metatable : global->mt) {
    if (metatable == nullptr) {
      digest = Combine(digest, NilKind);
      continue;
    }
    TValue value;
    sethvalue(state_, &value, metatable);
    digest = Combine(digest, Digest(&value));
  }
  if (cut_) digest = Combine(digest, CutKind);
  return ValueWalkResult{digest, values_, cut_};
}

}  // namespace

ValueWalkResult ValueWalker::Walk(lua_State* state, const ValueWalkRules& rules) {
  // A new walk's number makes every slot of the walks before empty at once.
  if (++walk_ == 0 || memo_.empty()) {
    memo_.assign(std::max<std::size_t>(memo_.size(), 1024), Slot{nullptr, 0, 0});
    walk_ = 1;
  }
  memoUsed_ = 0;
  frames_.clear();
  return StateWalk(state, rules, *this, frames_).Run();
}

}  // namespace scripts
