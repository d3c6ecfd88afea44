// The string library's pattern functions (find, match, gmatch, gsub) with the script engine's pattern
// language and results, counting their work against the instruction budget. The engine's own
// matcher does unbounded work in one call: a pattern that backtracks ("a*a*a*...b") takes
// exponential time, a lazy item (".-b") quadratic time, and the count hook never sees it. This one
// counts every step of the matcher (an item tried at a place, a character scanned) and every byte
// it produces, deterministically, and charges them as instructions; its recursion is bounded too.
#include "Scripts/LuaPatterns.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

#include "Scripts/LuaApi.h"
#include "Scripts/ScriptBudgets.h"
#include "Scripts/engine/EngineHooks.h"

namespace scripts {

namespace {

constexpr char Escape = '%';
constexpr const char* Specials = "^$*+?.([%-";
constexpr int MaxCaptures = 32;
constexpr std::ptrdiff_t CaptureUnfinished = -1;
constexpr std::ptrdiff_t CapturePosition = -2;
// Work is charged in batches: the budget's lookup costs more than a step.
constexpr std::int64_t ChargeBatch = 4096;

// Counts matcher steps and bytes, charging them in batches (a charge past the budget raises the
// budget's script error, which unwinds the matcher).
class WorkMeter {
 public:
  explicit WorkMeter(lua_State* state) : state_(state) {}
  void Steps(std::int64_t count) {
    pending_ += count;
    if (pending_ >= ChargeBatch) Flush();
  }
  void Made(std::size_t bytes) { Steps(static_cast<std::int64_t>(bytes) * MadeByteCost + 1); }
  void Read(std::size_t bytes) { Steps(static_cast<std::int64_t>(bytes / ReadBytesPerInstruction) + 1); }
  void Flush() {
    if (pending_ == 0) return;
    const std::int64_t work = pending_;
    pending_ = 0;
    ChargeInstructions(state_, static_cast<double>(work));
  }

 private:
  lua_State* state_;
  std::int64_t pending_ = 0;
};

struct Capture {
  const char* init;
  std::ptrdiff_t length;
};

class Matcher {
 public:
  Matcher(lua_State* state, const char* subject, std::size_t length, WorkMeter& meter)
      : state_(state), begin_(subject), end_(subject + length), meter_(meter) {}

  // Where a match of the pattern starting at s ends, or null.
  const char* Match(const char* s, const char* p) {
    if (++depth_ > MaxPatternDepth) luaL_error(state_, "pattern too complex");
    const char* result = DoMatch(s, p);
    --depth_;
    return result;
  }

  void Reset() { level_ = 0; }
  int Level() const { return level_; }

  // Pushes capture i (the whole match s..e when the pattern has no captures).
  void PushCapture(int i, const char* s, const char* e) {
    if (i >= level_) {
      if (i != 0) luaL_error(state_, "invalid capture index");
      meter_.Made(static_cast<std::size_t>(e - s));
      lua_pushlstring(state_, s, static_cast<std::size_t>(e - s));
      return;
    }
    const Capture& capture = captures_[i];
    if (capture.length == CaptureUnfinished) luaL_error(state_, "unfinished capture");
    if (capture.length == CapturePosition) {
      lua_pushinteger(state_, capture.init - begin_ + 1);
      return;
    }
    meter_.Made(static_cast<std::size_t>(capture.length));
    lua_pushlstring(state_, capture.init, static_cast<std::size_t>(capture.length));
  }

  // Pushes every capture (with s null: none when the pattern has none); returns how many.
  int PushCaptures(const char* s, const char* e) {
    const int count = (level_ == 0 && s != nullptr) ? 1 : level_;
    luaL_checkstack(state_, count, "too many captures");
    for (int i = 0; i < count; ++i) PushCapture(i, s, e);
    return count;
  }

 private:
  // The subject's character at s: the string's terminating zero at its end, as the engine reads it.
  unsigned char At(const char* s) const { return s < end_ ? static_cast<unsigned char>(*s) : 0; }

  int CaptureToClose() {
    for (int level = level_ - 1; level >= 0; --level) {
      if (captures_[level].length == CaptureUnfinished) return level;
    }
    return luaL_error(state_, "invalid pattern capture");
  }

  int CheckCapture(int l) {
    l -= '1';
    if (l < 0 || l >= level_ || captures_[l].length == CaptureUnfinished) {
      return luaL_error(state_, "invalid capture index");
    }
    return l;
  }

  const char* ClassEnd(const char* p) {
    const char c = *p++;
    if (c == Escape) {
      if (*p == '\0') luaL_error(state_, "malformed pattern (ends with '%%')");
      return p + 1;
    }
    if (c == '[') {
      if (*p == '^') ++p;
      do {
        if (*p == '\0') luaL_error(state_, "malformed pattern (missing ']')");
        if (*(p++) == Escape && *p != '\0') ++p;
      } while (*p != ']');
      return p + 1;
    }
    return p;
  }

  static bool MatchClass(int c, int cl) {
    bool result;
    switch (std::tolower(cl)) {
      case 'a': result = std::isalpha(c) != 0; break;
      case 'c': result = std::iscntrl(c) != 0; break;
      case 'd': result = std::isdigit(c) != 0; break;
      case 'l': result = std::islower(c) != 0; break;
      case 'p': result = std::ispunct(c) != 0; break;
      case 's': result = std::isspace(c) != 0; break;
      case 'u': result = std::isupper(c) != 0; break;
      case 'w': result = std::isalnum(c) != 0; break;
      case 'x': result = std::isxdigit(c) != 0; break;
      case 'z': result = c == 0; break;
      default: return cl == c;
    }
    return std::isupper(cl) ? !result : result;
  }

  // A set "[...]" from p (its '[') to ec (its ']').
  bool MatchBracketClass(int c, const char* p, const char* ec) {
    bool match = true;
    if (*(p + 1) == '^') {
      match = false;
      ++p;
    }
    while (++p < ec) {
      ++steps_;
      if (*p == Escape) {
        ++p;
        if (MatchClass(c, static_cast<unsigned char>(*p))) return match;
      } else if (*(p + 1) == '-' && p + 2 < ec) {
        p += 2;
        if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p)) return match;
      } else if (static_cast<unsigned char>(*p) == c) {
        return match;
      }
    }
    return !match;
  }

  bool SingleMatch(int c, const char* p, const char* ep) {
    switch (*p) {
      case '.': return true;
      case Escape: return MatchClass(c, static_cast<unsigned char>(*(p + 1)));
      case '[': return MatchBracketClass(c, p, ep - 1);
      default: return static_cast<unsigned char>(*p) == c;
    }
  }

  const char* MatchBalance(const char* s, const char* p) {
    if (*p == '\0' || *(p + 1) == '\0') luaL_error(state_, "unbalanced pattern");
    if (At(s) != static_cast<unsigned char>(*p)) return nullptr;
    const char open = *p;
    const char close = *(p + 1);
    int depth = 1;
    while (++s < end_) {
      ++steps_;
      if (*s == close) {
        if (--depth == 0) return s + 1;
      } else if (*s == open) {
        ++depth;
      }
    }
    return nullptr;
  }

  const char* MaxExpand(const char* s, const char* p, const char* ep) {
    std::ptrdiff_t i = 0;
    while (s + i < end_ && SingleMatch(static_cast<unsigned char>(s[i]), p, ep)) {
      ++i;
      ++steps_;
    }
    // Tries the longest repetition first, one character less each time.
    for (; i >= 0; --i) {
      if (const char* result = Match(s + i, ep + 1)) return result;
    }
    return nullptr;
  }

  const char* MinExpand(const char* s, const char* p, const char* ep) {
    for (;;) {
      if (const char* result = Match(s, ep + 1)) return result;
      if (s < end_ && SingleMatch(static_cast<unsigned char>(*s), p, ep)) {
        ++s;
      } else {
        return nullptr;
      }
    }
  }

  const char* StartCapture(const char* s, const char* p, std::ptrdiff_t what) {
    if (level_ >= MaxCaptures) luaL_error(state_, "too many captures");
    captures_[level_].init = s;
    captures_[level_].length = what;
    ++level_;
    const char* result = Match(s, p);
    if (result == nullptr) --level_;
    return result;
  }

  const char* EndCapture(const char* s, const char* p) {
    const int l = CaptureToClose();
    captures_[l].length = s - captures_[l].init;
    const char* result = Match(s, p);
    if (result == nullptr) captures_[l].length = CaptureUnfinished;
    return result;
  }

  const char* MatchCapture(const char* s, int l) {
    l = CheckCapture(l);
    // A position capture has no text: nothing matches it.
    const std::ptrdiff_t length = captures_[l].length;
    if (length < 0 || end_ - s < length) return nullptr;
    meter_.Read(static_cast<std::size_t>(length));
    return std::memcmp(captures_[l].init, s, static_cast<std::size_t>(length)) == 0 ? s + length : nullptr;
  }

  const char* DoMatch(const char* s, const char* p) {
    for (;;) {
      // One step per item tried at a place; the batch is charged as it fills.
      if (++steps_ >= ChargeBatch) {
        meter_.Steps(steps_);
        steps_ = 0;
      }
      switch (*p) {
        case '(':
          if (*(p + 1) == ')') return StartCapture(s, p + 2, CapturePosition);
          return StartCapture(s, p + 1, CaptureUnfinished);
        case ')':
          return EndCapture(s, p + 1);
        case '\0':
          return s;
        case Escape:
          if (*(p + 1) == 'b') {
            s = MatchBalance(s, p + 2);
            if (s == nullptr) return nullptr;
            p += 4;
            continue;
          }
          if (*(p + 1) == 'f') {
            p += 2;
            if (*p != '[') luaL_error(state_, "missing '[' after '%%f' in pattern");
            const char* ep = ClassEnd(p);
            const int previous = s == begin_ ? 0 : static_cast<unsigned char>(*(s - 1));
            if (MatchBracketClass(previous, p, ep - 1) || !MatchBracketClass(At(s), p, ep - 1)) return nullptr;
            p = ep;
            continue;
          }
          if (std::isdigit(static_cast<unsigned char>(*(p + 1)))) {
            s = MatchCapture(s, static_cast<unsigned char>(*(p + 1)));
            if (s == nullptr) return nullptr;
            p += 2;
            continue;
          }
          break;
        case '$':
          if (*(p + 1) == '\0') return s == end_ ? s : nullptr;
          break;
        default:
          break;
      }
      const char* ep = ClassEnd(p);
      const bool m = s < end_ && SingleMatch(static_cast<unsigned char>(*s), p, ep);
      switch (*ep) {
        case '?':
          if (m) {
            if (const char* result = Match(s + 1, ep + 1)) return result;
          }
          p = ep + 1;
          continue;
        case '*':
          return MaxExpand(s, p, ep);
        case '+':
          return m ? MaxExpand(s + 1, p, ep) : nullptr;
        case '-':
          return MinExpand(s, p, ep);
        default:
          if (!m) return nullptr;
          ++s;
          p = ep;
          continue;
      }
    }
  }

 public:
  // Steps not yet handed to the meter.
  void FlushSteps() {
    meter_.Steps(steps_);
    steps_ = 0;
  }

 private:
  lua_State* state_;
  const char* begin_;
  const char* end_;
  WorkMeter& meter_;
  std::int64_t steps_ = 0;
  int depth_ = 0;
  int level_ = 0;
  Capture captures_[MaxCaptures];
};

// A script number as a position in a string of that length, as the library reads it (negative:
// from the end), held to the string; NaN and positions past any string are held alike.
std::ptrdiff_t RelativePosition(double position, std::size_t length) {
  const double size = static_cast<double>(length);
  if (std::isnan(position)) position = 0;
  position = std::trunc(std::fmax(-size - 1, std::fmin(size + 1, position)));
  auto result = static_cast<std::ptrdiff_t>(position);
  if (result < 0) result += static_cast<std::ptrdiff_t>(length) + 1;
  return result >= 0 ? result : 0;
}

// The plain search of find: the first place of the needle at or after the start, or null. Every
// byte scanned and compared is counted.
const char* FindPlain(const char* haystack, std::size_t length, const char* needle, std::size_t needleLength,
                      WorkMeter& meter) {
  if (needleLength == 0) return haystack;
  if (needleLength > length) return nullptr;
  const char* end = haystack + (length - needleLength) + 1;
  const char* at = haystack;
  while (at < end) {
    const auto* found = static_cast<const char*>(std::memchr(at, needle[0], static_cast<std::size_t>(end - at)));
    meter.Read(static_cast<std::size_t>((found != nullptr ? found + 1 : end) - at));
    if (found == nullptr) return nullptr;
    meter.Read(needleLength);
    if (std::memcmp(found + 1, needle + 1, needleLength - 1) == 0) return found;
    at = found + 1;
  }
  return nullptr;
}

int FindOrMatch(lua_State* state, bool find) {
  std::size_t length = 0;
  std::size_t patternLength = 0;
  const char* subject = luaL_checklstring(state, 1, &length);
  const char* pattern = luaL_checklstring(state, 2, &patternLength);
  std::ptrdiff_t start = RelativePosition(luaL_optnumber(state, 3, 1), length) - 1;
  if (start < 0) start = 0;
  if (static_cast<std::size_t>(start) > length) start = static_cast<std::ptrdiff_t>(length);
  WorkMeter meter(state);
  if (find && (lua_toboolean(state, 4) || std::strpbrk(pattern, Specials) == nullptr)) {
    const char* found = FindPlain(subject + start, length - static_cast<std::size_t>(start), pattern, patternLength, meter);
    meter.Flush();
    if (found != nullptr) {
      lua_pushinteger(state, found - subject + 1);
      lua_pushinteger(state, found - subject + static_cast<std::ptrdiff_t>(patternLength));
      return 2;
    }
    lua_pushnil(state);
    return 1;
  }
  Matcher matcher(state, subject, length, meter);
  const bool anchor = *pattern == '^';
  if (anchor) ++pattern;
  const char* at = subject + start;
  do {
    matcher.Reset();
    if (const char* end = matcher.Match(at, pattern)) {
      matcher.FlushSteps();
      meter.Flush();
      if (find) {
        lua_pushinteger(state, at - subject + 1);
        lua_pushinteger(state, end - subject);
        const int captures = matcher.PushCaptures(nullptr, nullptr) + 2;
        meter.Flush();
        return captures;
      }
      const int captures = matcher.PushCaptures(at, end);
      meter.Flush();
      return captures;
    }
  } while (at++ < subject + length && !anchor);
  matcher.FlushSteps();
  meter.Flush();
  lua_pushnil(state);
  return 1;
}

int Find(lua_State* state) { return FindOrMatch(state, true); }
int MatchFunction(lua_State* state) { return FindOrMatch(state, false); }

// The iterator gmatch returns: subject, pattern and the next start as upvalues.
int GmatchStep(lua_State* state) {
  std::size_t length = 0;
  const char* subject = lua_tolstring(state, lua_upvalueindex(1), &length);
  const char* pattern = lua_tostring(state, lua_upvalueindex(2));
  WorkMeter meter(state);
  Matcher matcher(state, subject, length, meter);
  for (const char* at = subject + static_cast<std::size_t>(lua_tointeger(state, lua_upvalueindex(3)));
       at <= subject + length; ++at) {
    matcher.Reset();
    if (const char* end = matcher.Match(at, pattern)) {
      std::ptrdiff_t next = end - subject;
      // An empty match moves on by one place at least.
      if (end == at) ++next;
      lua_pushinteger(state, next);
      lua_replace(state, lua_upvalueindex(3));
      matcher.FlushSteps();
      const int captures = matcher.PushCaptures(at, end);
      meter.Flush();
      return captures;
    }
  }
  matcher.FlushSteps();
  meter.Flush();
  return 0;
}

int Gmatch(lua_State* state) {
  luaL_checkstring(state, 1);
  luaL_checkstring(state, 2);
  lua_settop(state, 2);
  lua_pushinteger(state, 0);
  lua_pushcclosure(state, &GmatchStep, 3);
  return 1;
}

// The replacement string of gsub, with its "%0" to "%9" and "%%".
void AddReplacementText(lua_State* state, Matcher& matcher, luaL_Buffer& buffer, const char* s, const char* e,
                        WorkMeter& meter) {
  std::size_t length = 0;
  const char* text = lua_tolstring(state, 3, &length);
  meter.Made(length);
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != Escape) {
      luaL_addchar(&buffer, text[i]);
      continue;
    }
    // A '%' at the very end adds the string's terminating zero, as the engine does.
    ++i;
    const char c = i < length ? text[i] : '\0';
    if (!std::isdigit(static_cast<unsigned char>(c))) {
      luaL_addchar(&buffer, c);
    } else if (c == '0') {
      meter.Made(static_cast<std::size_t>(e - s));
      luaL_addlstring(&buffer, s, static_cast<std::size_t>(e - s));
    } else {
      matcher.PushCapture(c - '1', s, e);
      luaL_addvalue(&buffer);
    }
  }
}

void AddReplacement(lua_State* state, Matcher& matcher, luaL_Buffer& buffer, const char* s, const char* e,
                    WorkMeter& meter) {
  switch (lua_type(state, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
      AddReplacementText(state, matcher, buffer, s, e, meter);
      return;
    case LUA_TFUNCTION: {
      meter.Steps(ReplacementCallCost);
      lua_pushvalue(state, 3);
      const int count = matcher.PushCaptures(s, e);
      meter.Flush();
      lua_call(state, count, 1);
      break;
    }
    case LUA_TTABLE:
      meter.Steps(ReplacementCallCost);
      matcher.PushCapture(0, s, e);
      lua_gettable(state, 3);
      break;
    default:
      break;
  }
  if (!lua_toboolean(state, -1)) {
    lua_pop(state, 1);
    lua_pushlstring(state, s, static_cast<std::size_t>(e - s));  // the match stays as it was
  } else if (!lua_isstring(state, -1)) {
    luaL_error(state, "invalid replacement value (a %s)", luaL_typename(state, -1));
  }
  std::size_t added = 0;
  lua_tolstring(state, -1, &added);
  meter.Made(added);
  luaL_addvalue(&buffer);
}

int Gsub(lua_State* state) {
  std::size_t length = 0;
  const char* subject = luaL_checklstring(state, 1, &length);
  const char* pattern = luaL_checkstring(state, 2);
  const int replacement = lua_type(state, 3);
  // A count as the library reads it (luaL_optint): truncated, the least int when out of the int's range
  // (NaN too): no replacement.
  const double limit = luai_numtoint(std::trunc(luaL_optnumber(state, 4, static_cast<double>(length) + 1)));
  const bool anchor = *pattern == '^';
  if (anchor) ++pattern;
  luaL_argcheck(state,
                replacement == LUA_TNUMBER || replacement == LUA_TSTRING || replacement == LUA_TFUNCTION ||
                    replacement == LUA_TTABLE,
                3, "string/function/table expected");
  WorkMeter meter(state);
  Matcher matcher(state, subject, length, meter);
  // Off the native stack: a replacement function may call gsub again, some two hundred deep.
  const auto held = std::make_unique<luaL_Buffer>();
  luaL_Buffer& buffer = *held;
  luaL_buffinit(state, &buffer);
  const char* at = subject;
  const char* const end = subject + length;
  double count = 0;
  while (count < limit) {
    matcher.Reset();
    const char* matched = matcher.Match(at, pattern);
    if (matched != nullptr) {
      ++count;
      matcher.FlushSteps();
      AddReplacement(state, matcher, buffer, at, matched, meter);
    }
    if (matched != nullptr && matched > at) {
      at = matched;
    } else if (at < end) {
      meter.Steps(MadeByteCost);
      luaL_addchar(&buffer, *at++);
    } else {
      break;
    }
    if (anchor) break;
  }
  meter.Made(static_cast<std::size_t>(end - at));
  matcher.FlushSteps();
  meter.Flush();
  luaL_addlstring(&buffer, at, static_cast<std::size_t>(end - at));
  luaL_pushresult(&buffer);
  lua_pushnumber(state, count);
  return 2;
}

}  // namespace

void InstallPatternFunctions(lua_State* state) {
  lua_getfield(state, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
  const luaL_Reg functions[] = {{"find", &Find}, {"match", &MatchFunction}, {"gmatch", &Gmatch}, {"gsub", &Gsub}};
  for (const luaL_Reg& function : functions) {
    lua_pushcfunction(state, function.func);
    lua_setfield(state, -2, function.name);
  }
  // The old name of gmatch, where the library still has it.
  lua_getfield(state, -1, "gfind");
  const bool gfind = !lua_isnil(state, -1);
  lua_pop(state, 1);
  if (gfind) {
    lua_pushcfunction(state, &Gmatch);
    lua_setfield(state, -2, "gfind");
  }
  lua_pop(state, 1);
}

}  // namespace scripts
