#pragma once
// The renderer's errors. Failures of the device, of views and of frame capture are common::failure
// with their source location, like every fatal error. An operation that a back end does not provide
// raises ApiDependentError instead: it is a programming error (a caller reached a back end that
// lacks the operation), so it stays apart from common::exception and the handlers written for it.
#include <exception>
#include <string>

#include "Foundation/common/Exception.h"

namespace render {

// Raised by the renderer and effect bases for operations a back end must provide. Carries the wide
// text of the operation ("GetTLParams: Realized in API Dependent").
class ApiDependentError : public std::exception {
 public:
  explicit ApiDependentError(const wchar_t* text);

  const std::wstring& text() const noexcept { return text_; }
  const char* what() const noexcept override { return narrow_.c_str(); }

 private:
  std::wstring text_;
  std::string narrow_;
};

class RenderBasicError : public common::failure {
 public:
  RenderBasicError(const common::SourceLocation& location, const std::wstring& text)
      : common::failure(location, text) {}
};

// The graphics system or the device cannot be made.
class InitRendererError : public RenderBasicError {
 public:
  using RenderBasicError::RenderBasicError;
};

// A view cannot be made.
class CreateViewError : public RenderBasicError {
 public:
  using RenderBasicError::RenderBasicError;
};

// A view reset failed.
class ResetFailed : public RenderBasicError {
 public:
  using RenderBasicError::RenderBasicError;
};

// The frame-capture target cannot be made.
class CreateCaptureTargetError : public common::failure {
 public:
  using common::failure::failure;
};

}  // namespace render
