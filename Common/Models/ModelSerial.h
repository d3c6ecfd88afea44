#pragma once
// Model files: one Model per file under "Models/", a wide-character XML archive when the name ends in
// ".xmdl" (exactly), a binary archive otherwise. Root items: "Version", "Model" and, for versions
// below 3, "Textures" (three names per subset: material texture, damage texture, one unused), each
// relative to the model file's folder. Every older class version of the records is read and brought up
// to the current records; the writer always writes the current ones.
//
// Failures (every one leaves the caller without a model; nothing half-built survives):
// - a file that does not open: the file system's io_error (a name with ".." or reaching the "FS"
//   mount: common::access_violation_error); model names and legacy texture names come from data and
//   resolve only inside the mounts;
// - a damaged file (cut short, wrong counts, unknown class, a record newer than this program):
//   common::archive_error naming the file;
// - a file that reads but breaks a rule of the model data (an index outside its list, a bone tree that
//   is not numbered 0 to BoneCount - 1 depth first, a draw range outside its mesh, more than 36 palette
//   bones or 80 frames in a subset): common::archive_error naming the file and the rule;
// - a "Textures" list whose size is not three times the subset count: common::failure
//   "Model %s: incorrect TextureNames size" with the path.
#include <string>

#include "Foundation/common/ArchiveFwd.h"
#include "Models/Model.h"

namespace common {
template <class Archive>
class ArchiveFile;
}  // namespace common

namespace poly {
class PolyContext;
}  // namespace poly

namespace models {

// The version the writer puts into "Version"; files of this version and later keep their textures in
// the model.
constexpr std::uint32_t CurrentModelFileVersion = 3;

// Loads "Models/" + name through the file system's root and stores the model in `out` (releasing what
// it held); its ModelName is the name's last component. On failure `out` is left as it was.
void LoadModel(ModelPtr& out, const std::wstring& name);

// Reads "Version", "Model" and, for old versions, "Textures" into a new model, then checks the model
// (CheckModel) and computes its box when the stored one has half extent x 0. `path` names the file in
// errors and gives the folder of legacy textures.
template <class Archive>
void LoadModelArchive(Model& model, const std::wstring& path, common::ArchiveFile<Archive>& file);

// The texture of one legacy "Textures" entry: a texture over the default data for an empty name, else
// the texture folder + '/' + name.
render::TexturePtr LoadLegacyTexture(const std::wstring& name, const std::wstring& folder);

// Raises common::archive_error on `path` naming the first rule of the model data the model breaks.
void CheckModel(const Model& model, const std::wstring& path);

// Writes the model at the current versions: XML for a path ending in ".xmdl", binary otherwise.
// Failures of the archive name the path; a write that did not reach the file raises
// common::read_write_error.
void SaveModel(const Model& model, const std::wstring& path, const poly::PolyContext& context);
template <class Archive>
void SaveModelArchive(const Model& model, common::ArchiveFile<Archive>& file);

}  // namespace models
