#include "Descs/descs/DescReadScope.h"

#include "Descs/descs/BasicDesc.h"

namespace descs {

namespace {
// Reads nest (after-load checks read further files); the innermost scope takes the new descriptor.
thread_local DescReadScope* innermost = nullptr;
}  // namespace

DescReadScope::DescReadScope() : outer_(innermost) { innermost = this; }

DescReadScope::~DescReadScope() {
  innermost = outer_;
  delete created_;
}

void DescReadScope::Created(BasicDesc* desc) {
  // One file holds one descriptor: the first made inside the scope is the file's.
  if (innermost && !innermost->created_) innermost->created_ = desc;
}

void DescReadScope::Destroyed(BasicDesc* desc) {
  for (DescReadScope* scope = innermost; scope; scope = scope->outer_)
    if (scope->created_ == desc) scope->created_ = nullptr;
}

}  // namespace descs
