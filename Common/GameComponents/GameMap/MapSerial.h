#pragma once
// The patch files of a map folder: one terrain patch per file, written through a pointer to its base
// class so that the file names its leaf class ("ReliefPatch" or "OceanPatch"). Readers go through
// the checked binary archive; a damaged file raises common::archive_error naming it.
//
// Every source that serializes a patch, by pointer or by value, includes this header: the export
// keys must be the same in all of them, or the library's type registry holds the class without its key.
#include <string>

#include <boost/serialization/export.hpp>

#include "GameComponents/GameMap/BasePatch.h"
#include "GameComponents/GameMap/ReliefPatch.h"

namespace poly {
class PolyContext;
}

namespace map {

// Refuses a record that read but cannot be right (sizes that do not fit, values out of range): the
// library's input_stream_error with the reason, which the archive files turn into
// common::archive_error naming the file.
[[noreturn]] void RefuseRecord(const char* reason);

// Reads the patch item `root` ("Patch") of the file. A file without a patch is damaged. The result
// is set only when the read succeeded.
void LoadPatchObject(PatchPtr& patch, const char* root, const std::wstring& fileName, const poly::PolyContext& folder);
// Writes the patch as the item `root` of a new file; the old file is replaced only once the new one
// is complete.
void SavePatchObject(const BasePatch& patch, const char* root, const std::wstring& fileName,
                     const poly::PolyContext& folder);

}  // namespace map

BOOST_CLASS_EXPORT_KEY2(map::ReliefPatch, "ReliefPatch")
BOOST_CLASS_EXPORT_KEY2(map::OceanPatch, "OceanPatch")
