#pragma once
// Particle-system template files: "Particles/" + name, a binary archive holding the item
// "ParticleSystem" (its emitters, then its time scale). The pool reads every template through here;
// the writer serves the tools that make sample data and the tests.
#include <streambuf>
#include <string>

#include "Foundation/poly/PolyContext.h"
#include "Particles/ParticleSystem.h"

namespace partsys {

// Reads the template file "Particles/" + name of the root confined to the mounts into the system,
// replacing its emitters and time scale. A file that does not open raises the file system's error
// (common::file_open_error, common::path_not_found_error); a damaged one raises
// common::archive_error naming it; the system is left as it was in both cases. Every emitter's
// texture is loaded by its name (a default texture when that gives none).
void LoadParticleSystem(ParticleSystem& system, const std::wstring& name);
// The same from bytes; `name` names them in errors.
void ReadParticleSystem(ParticleSystem& system, std::streambuf& bytes, const std::wstring& name);
// Writes the system as the template file `path` of the context.
void SaveParticleSystem(const ParticleSystem& system, const std::wstring& path,
                        const poly::PolyContext& context = poly::PolyContext().Confined());

}  // namespace partsys
