/*
 * Gives the texture implementation base its destructor and a fallback Describe.
 */
#include "Engine/render/TextureImpl.h"

#include "Foundation/debug/Trace.h"

namespace render {

_TextureImpl::~_TextureImpl() = default;

void _TextureImpl::Describe() { debug::trace(L"Basic Pure Virtual TextureImpl\n"); }

}  // namespace render
