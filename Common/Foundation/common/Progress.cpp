/*
 * Forwards progress reports from long operations to the one display installed in current_, and
 * lets the operation run on when none is.
 */
#include "Foundation/common/Progress.h"

#include <utility>

namespace common {

ProgressHolder& ProgressHolder::Instance() { return Singleton<ProgressHolder>::Instance(); }

// Handing back the previous display lets ScopedProgress put it back, so nested displays unwind in
// order.
BasicProgress* ProgressHolder::SetProgress(BasicProgress* progress) { return std::exchange(current_, progress); }

void ProgressHolder::SetRange(double minimum, double maximum) {
  if (current_ != nullptr) current_->SetRange(minimum, maximum);
}

void ProgressHolder::SetText(const std::wstring& text) {
  if (current_ != nullptr) current_->SetText(text);
}

bool ProgressHolder::SetPos(double position) { return current_ == nullptr || current_->SetPos(position); }

void ProgressHolder::Finish(int result) {
  if (current_ != nullptr) current_->Finish(result);
}

}  // namespace common
