#include "Engine/render/SystemCursors.h"

namespace render {

SystemCursors::~SystemCursors() = default;

bool SystemCursors::LoadCursor(int id, const std::wstring&) {
  cursors_[id] = nullptr;
  if (id == current_) currentHandle_ = nullptr;
  return true;
}

bool SystemCursors::RemoveCursor(int id) {
  auto it = cursors_.find(id);
  if (it == cursors_.end()) return false;
  if (id == current_) {
    current_ = -1;
    currentHandle_ = nullptr;
  }
  cursors_.erase(it);
  return true;
}

int SystemCursors::SetCursor(int id) {
  const int previous = current_;
  if (id == current_) return previous;
  if (id == -1) {
    current_ = -1;
    currentHandle_ = nullptr;
    return previous;
  }
  auto it = cursors_.find(id);
  if (it != cursors_.end()) {
    current_ = id;
    currentHandle_ = it->second;
  }
  return previous;
}

void SystemCursors::Refresh() {}

bool SystemCursors::Show(bool show) {
  const bool previous = shown_;
  shown_ = show;
  return previous;
}

}  // namespace render
