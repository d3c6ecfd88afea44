/*
 * Maps application ids to cursor handles it owns, and passes the selected one to the window layer.
 * The current id and its handle are kept in step by every method that changes either, so Refresh
 * can reapply the cursor without a lookup. Handles are destroyed on replacement, on removal and in
 * the destructor.
 */
#include "Engine/render/SystemCursors.h"

#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Window/Window.h"

namespace render {

SystemCursors::~SystemCursors() {
  // The cursor is unset before its handle is destroyed.
  if (current_ != -1) platform::SetCursor(nullptr);
  for (auto& entry : cursors_) platform::DestroyCursor(entry.second);
}

bool SystemCursors::LoadCursor(int id, const std::wstring& fileName) {
  std::string why;
  const CursorHandle cursor = platform::LoadCursorFromFile(fileName, &why);
  if (cursor == nullptr) {
    debug::LogFormat(common::format(L"Can't load cursor %s (%s)") % fileName % platform::Utf8ToWideLossy(why));
    return false;
  }
  auto it = cursors_.find(id);
  if (it != cursors_.end()) {
    // The new cursor is put in place before the old one is destroyed, so the window layer is not
    // left showing a destroyed handle.
    if (id == current_) platform::SetCursor(cursor);
    platform::DestroyCursor(it->second);
    it->second = cursor;
  } else {
    cursors_.emplace(id, cursor);
  }
  // Also covers the current id, whose stored handle would otherwise still be the destroyed one.
  if (id == current_) currentHandle_ = cursor;
  return true;
}

bool SystemCursors::RemoveCursor(int id) {
  auto it = cursors_.find(id);
  if (it == cursors_.end()) return false;
  if (id == current_) {
    current_ = -1;
    currentHandle_ = nullptr;
    platform::SetCursor(nullptr);
  }
  platform::DestroyCursor(it->second);
  cursors_.erase(it);
  return true;
}

int SystemCursors::SetCursor(int id) {
  const int previous = current_;
  if (id == current_) return previous;
  if (id == -1) {
    current_ = -1;
    currentHandle_ = nullptr;
    platform::SetCursor(nullptr);
    return previous;
  }
  auto it = cursors_.find(id);
  if (it != cursors_.end()) {
    current_ = id;
    currentHandle_ = it->second;
    platform::SetCursor(currentHandle_);
  }
  return previous;
}

void SystemCursors::Refresh() {
  if (currentHandle_ != nullptr) platform::SetCursor(currentHandle_);
}

bool SystemCursors::Show(bool show) {
  const bool previous = shown_;
  // The window layer is called only when the state changes.
  if (show != shown_) {
    shown_ = show;
    platform::ShowCursor(show);
  }
  return previous;
}

}  // namespace render
