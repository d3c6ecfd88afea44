#pragma once
// The patch files of a map folder: one terrain patch per file, written through a pointer to its base
// class so that the file names its leaf class ("ReliefPatch" or "OceanPatch"). Readers go through
// the checked binary archive; a damaged file raises common::archive_error naming it.
#include <string>

#include "GameComponents/GameMap/BasePatch.h"

namespace poly {
class PolyContext;
}

namespace map {

// Reads the patch item `root` ("Patch") of the file. A file without a patch is damaged. The result
// is set only when the read succeeded.
void LoadPatchObject(PatchPtr& patch, const char* root, const std::wstring& fileName, const poly::PolyContext& folder);
// Writes the patch as the item `root` of a new file; the old file is replaced only once the new one
// is complete.
void SavePatchObject(const BasePatch& patch, const char* root, const std::wstring& fileName,
                     const poly::PolyContext& folder);

}  // namespace map
