#include "Engine/render/RenderError.h"

namespace render {

// The texts are ASCII; anything else narrows to '?' so what() never fails.
ApiDependentError::ApiDependentError(const wchar_t* text) : text_(text) {
  narrow_.reserve(text_.size());
  for (wchar_t c : text_) narrow_.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
}

}  // namespace render
