#pragma once
// The operating system's mouse cursors, by an id the application gives each; the window, the GUI and
// the game screens select among them by id.
//
// The cursors are the window layer's (".cur" and ".ani" files, shown over the program's windows, or
// only kept when there is no window). A file the layer refuses leaves the table as it was and says
// why in the log.
#include <map>
#include <string>

#include "Platform/Window/Cursor.h"

namespace render {

class SystemCursors {
 public:
  using CursorHandle = platform::CursorHandle;

  SystemCursors() = default;
  SystemCursors(const SystemCursors&) = delete;
  SystemCursors& operator=(const SystemCursors&) = delete;
  ~SystemCursors();

  // Adds the cursor of the file under the id, replacing the id's old cursor; false when the file
  // yields no cursor.
  bool LoadCursor(int id, const std::wstring& fileName);
  // False for an id not present. Removing the current cursor leaves none current.
  bool RemoveCursor(int id);
  // Makes a present id current, or none with -1; another id changes nothing. Returns the id that was
  // current before.
  int SetCursor(int id);
  // Applies the current cursor again (its animation goes on).
  void Refresh();
  // Shows or hides the cursor; returns the state before.
  bool Show(bool show);

  int GetCurrent() const { return current_; }
  bool IsShown() const { return shown_; }
  bool Has(int id) const { return cursors_.count(id) != 0; }
  std::size_t Count() const { return cursors_.size(); }

  void* InstanceHandle = nullptr;  // the program's, stored by the application at start-up

 private:
  std::map<int, CursorHandle> cursors_;
  int current_ = -1;
  bool shown_ = true;
  CursorHandle currentHandle_ = nullptr;
};

}  // namespace render
