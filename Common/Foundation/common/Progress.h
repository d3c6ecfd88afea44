#pragma once
// Long loads and saves report their progress to the ProgressHolder, which forwards to the progress
// display a screen has installed, or does nothing when none is.
#include <string>

#include "Foundation/common/Singleton.h"

namespace common {

class BasicProgress {
 public:
  virtual ~BasicProgress() = default;
  virtual void SetRange(double minimum, double maximum) = 0;
  virtual void SetText(const std::wstring& text) = 0;
  // False asks the reporter to stop.
  virtual bool SetPos(double position) = 0;
  virtual void Refresh() {}
  virtual void Finish(int result) = 0;
};

class ProgressHolder {
 public:
  static ProgressHolder& Instance();

  // Back to no display installed.
  void Reset() { current_ = nullptr; }

  // Not owned: the display removes itself (installs nullptr or what was there) before it goes.
  // Returns what was installed.
  BasicProgress* SetProgress(BasicProgress* progress);
  BasicProgress* GetProgress() const { return current_; }

  void SetRange(double minimum, double maximum);
  void SetText(const std::wstring& text);
  // True when nothing is installed.
  bool SetPos(double position);
  void Finish(int result);

 private:
  friend struct Loki::CreateUsingNew<ProgressHolder>;
  ProgressHolder() = default;
  ProgressHolder(const ProgressHolder&) = delete;
  ProgressHolder& operator=(const ProgressHolder&) = delete;

  BasicProgress* current_ = nullptr;
};

// Installs a display for its lifetime and puts back what was there before, also when the long
// operation throws.
class ScopedProgress {
 public:
  explicit ScopedProgress(BasicProgress& progress) : previous_(ProgressHolder::Instance().SetProgress(&progress)) {}
  ~ScopedProgress() { ProgressHolder::Instance().SetProgress(previous_); }
  ScopedProgress(const ScopedProgress&) = delete;
  ScopedProgress& operator=(const ScopedProgress&) = delete;

 private:
  BasicProgress* previous_;
};

}  // namespace common
