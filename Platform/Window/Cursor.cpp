/*
 * Keeps the program's cursors in a table and shows the selected one, animated or still, through
 * the event source. SetCursor selects a cursor and starts its clock; AnimateCursor, called
 * repeatedly, works out the frame due and passes it on when it differs from the one shown. Native
 * cursors are made on first showing and kept with their record until they are freed or forgotten.
 * All functions share one CursorSystem, which has no lock.
 */
#include "Platform/Window/Cursor.h"

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "Platform/Clock/Clock.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Window/Window.h"

namespace platform {
namespace {

struct CursorRecord {
  CursorAnimation animation;
  std::vector<void*> natives;  // per frame, made by the event source when first shown
};

struct CursorSystem {
  std::map<std::uintptr_t, CursorRecord> cursors;
  // Counts up from 1, because key 0 stands for no cursor and becomes the null handle.
  std::uintptr_t nextHandle = 1;
  std::uintptr_t current = 0;
  double start = 0.0;
  // Index into the animation's frames, not its step in the sequence.
  std::size_t frame = 0;
};

// Never destroyed: the renderer's cursor table may let go of its cursors during the program's exit.
CursorSystem& Cursors() {
  static CursorSystem* system = new CursorSystem();
  return *system;
}

double ClockSeconds() {
  const ClockSource& clock = CurrentClock();
  return static_cast<double>(clock.Counter()) / static_cast<double>(clock.Frequency());
}

std::uintptr_t CursorKey(CursorHandle cursor) { return reinterpret_cast<std::uintptr_t>(cursor); }
CursorHandle CursorOfKey(std::uintptr_t key) { return reinterpret_cast<CursorHandle>(key); }

CursorRecord* FindCursor(CursorSystem& system, std::uintptr_t key) {
  auto it = system.cursors.find(key);
  return it == system.cursors.end() ? nullptr : &it->second;
}

// Hands the frame of the selected cursor (none: the arrow) to the event source.
void ShowFrame(CursorSystem& system) {
  EventSource* source = GetEventSource();
  if (source == nullptr) return;
  CursorRecord* record = FindCursor(system, system.current);
  if (record == nullptr) {
    source->SetNativeCursor(nullptr);
    return;
  }
  // A reference, so the native made below is stored in the record and reused the next time this
  // frame comes up.
  void*& native = record->natives[system.frame];
  if (native == nullptr) {
    const CursorImage& image = record->animation.frames[system.frame];
    native = source->CreateNativeCursor(image.argb.data(), image.width, image.height, image.hotX, image.hotY);
  }
  source->SetNativeCursor(native);
}

// A sequence may repeat frames: with the sequence 0, 1, 2, 1, step 3 shows frame 1.
std::size_t FrameAt(const CursorRecord& record, double elapsed) {
  return record.animation.sequence[CursorStepAt(record.animation, elapsed)];
}

// Without an event source nothing can be destroyed, and the pointers are merely cleared. The
// record stays usable, as ShowFrame makes natives again on demand.
void FreeNatives(CursorRecord& record) {
  EventSource* source = GetEventSource();
  for (void*& native : record.natives) {
    if (native != nullptr && source != nullptr) source->DestroyNativeCursor(native);
    native = nullptr;
  }
}

}  // namespace

CursorHandle LoadCursorFromFile(const std::wstring& path, std::string* why) {
  std::string reason;
  // Close-on-exec, as every descriptor of the program.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(WideToUtf8Lossy(path).c_str(), "rbe"), &std::fclose);
  if (!file) {
    if (why != nullptr) *why = "the file cannot be opened";
    return nullptr;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[4096];
  for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
  CursorAnimation animation;
  if (!ReadCursorFile(bytes.data(), bytes.size(), animation, reason)) {
    if (why != nullptr) *why = reason;
    return nullptr;
  }
  return CreateCursor(std::move(animation));
}

// The checks here let FrameAt and ShowFrame index without any of their own: two frames with the
// sequence 0, 1, 2 are refused, since there is no frame 2.
CursorHandle CreateCursor(CursorAnimation animation) {
  if (animation.frames.empty() || animation.sequence.empty() || animation.rates.size() != animation.sequence.size())
    return nullptr;
  for (std::uint32_t frame : animation.sequence) {
    if (frame >= animation.frames.size()) return nullptr;
  }
  CursorSystem& system = Cursors();
  const std::uintptr_t key = system.nextHandle++;
  CursorRecord& record = system.cursors[key];
  // Sized before the move below, which empties the animation's frames.
  record.natives.assign(animation.frames.size(), nullptr);
  record.animation = std::move(animation);
  return CursorOfKey(key);
}

bool DestroyCursor(CursorHandle cursor) {
  CursorSystem& system = Cursors();
  auto it = system.cursors.find(CursorKey(cursor));
  if (it == system.cursors.end()) return false;
  // The arrow is put up first, so that the native on display is no longer in use when FreeNatives
  // destroys it.
  if (system.current == it->first) {
    system.current = 0;
    system.frame = 0;
    ShowFrame(system);
  }
  FreeNatives(it->second);
  system.cursors.erase(it);
  return true;
}

CursorHandle SetCursor(CursorHandle cursor) {
  CursorSystem& system = Cursors();
  const CursorHandle previous = CursorOfKey(system.current);
  const std::uintptr_t key = CursorKey(cursor);
  // An unknown or destroyed handle changes nothing; null is accepted and selects the arrow.
  if (key != 0 && FindCursor(system, key) == nullptr) return previous;
  // Selecting the current cursor again keeps its start time, so repeated calls do not hold an
  // animation at its first step.
  if (key != system.current) {
    system.current = key;
    system.start = ClockSeconds();
    system.frame = 0;
    // The sequence need not begin with frame 0, so the first frame is looked up.
    if (const CursorRecord* record = FindCursor(system, key)) system.frame = FrameAt(*record, 0.0);
  }
  ShowFrame(system);
  return previous;
}

CursorHandle GetCursor() { return CursorOfKey(Cursors().current); }

void AnimateCursor() {
  CursorSystem& system = Cursors();
  const CursorRecord* record = FindCursor(system, system.current);
  if (record == nullptr || record->animation.sequence.size() < 2) return;
  const std::size_t frame = FrameAt(*record, ClockSeconds() - system.start);
  // Steps that show the same frame cause no call to the event source.
  if (frame == system.frame) return;
  system.frame = frame;
  ShowFrame(system);
}

std::size_t GetCursorFrame() { return Cursors().frame; }
std::size_t CursorCount() { return Cursors().cursors.size(); }

// Unlike FreeNatives, drops the native pointers without destroying them; the cursors and their
// handles remain, and ShowFrame makes new natives when needed.
void ForgetNativeCursors() {
  for (auto& entry : Cursors().cursors) entry.second.natives.assign(entry.second.natives.size(), nullptr);
}

void ResetCursors() {
  CursorSystem& system = Cursors();
  // Must come before the assignment, which discards the records and with them the last pointers to
  // the natives. Numbering then starts at 1 again, so handles from before must not be used
  // afterwards: they could name new cursors.
  for (auto& entry : system.cursors) FreeNatives(entry.second);
  system = CursorSystem();
}

}  // namespace platform
