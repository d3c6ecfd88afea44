#pragma once
// Cursor description files (".cdsc"): one render::CursorDesc in a wide XML archive whose root item is
// "Cursor". The renderer draws a registered description as the software cursor, which is how captured
// frames show the mouse.
#include <iosfwd>
#include <string>

#include "Engine/render/RenderTypes.h"
#include "Foundation/poly/PolyContext.h"

namespace render {

// Reads the file of the folder. A negative AnimationPeriod becomes AnimationFrames x AnimationSpeed.
// The description changes only when the whole file was read; the file system's and the archive's
// errors name the file.
void LoadCursorDesc(CursorDesc& description, const std::wstring& fileName, const poly::PolyContext& folder);
// The same from the bytes of a description file; name names them in errors.
void ReadCursorDesc(CursorDesc& description, std::streambuf& bytes, const std::wstring& name);
void SaveCursorDesc(const CursorDesc& description, const std::wstring& fileName, const poly::PolyContext& folder);

}  // namespace render
