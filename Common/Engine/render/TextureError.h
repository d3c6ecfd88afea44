#pragma once
// The exception of texture creation, loading and locking: a device result and one of the codes below.
// Texture::Load, LoadEx and CreateFromDesc catch it and leave the texture without an implementation,
// so a texture that fails stays usable and draws as no texture.
#include <cstdint>
#include <string>

#include "Foundation/common/Exception.h"

namespace render {

// The result given where no device call failed.
constexpr std::int32_t GenericFailureResult = static_cast<std::int32_t>(0x80004005u);

enum TextureErrorCode {
  TextureNoErrors = 0,
  TextureReadError = 1,
  TextureWriteError = 2,
  TextureInvalidLockMode = 3,
  TextureLockError = 4,
  TextureLoadingError = 5,
  TextureSavingError = 6,
  TextureNotSupported = 7,
  TextureMultiLock = 8,
  TextureCreateFailed = 9,
  TextureLoadingSkipped = 10,   // at the caller's request; never leaves the texture
  TextureUsageNotCreatable = 11,  // never leaves the texture
};

class TextureError : public common::failure {
 public:
  // The message is the code's text, followed by ": " and the detail when one is given.
  TextureError(const common::SourceLocation& location, std::int32_t result, int code,
               const std::wstring& detail = std::wstring());

  std::int32_t Result() const { return result_; }
  int Code() const { return code_; }

  // "No Errors" .. "Create device texture failed" for codes 0 to 9; the empty text otherwise.
  static const wchar_t* CodeText(int code);

 private:
  std::int32_t result_;
  int code_;
};

}  // namespace render
