// Archive forms of the particle-system template: the system, its emitters (read through pointers,
// each owned by its system) and the curves they hold.
#include "Particles/ParticleFile.h"

#include "Foundation/common/Exception.h"
#include "Foundation/common/PointerListArchive.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/math/MathArchive.h"
#include "Foundation/math/Scalar.h"

namespace partsys {

// The emitter list of a system: the library's collection form of a list of emitter pointers.
struct EmitterList {
  std::vector<EmitterPtr>* list;
};

}  // namespace partsys

// The list is a value inside its system.
BOOST_CLASS_TRACKING(partsys::EmitterList, boost::serialization::track_never)
BOOST_CLASS_VERSION(partsys::Emitter, 3)

namespace partsys {

using boost::serialization::make_nvp;

template <class Archive>
void serialize(Archive& ar, EmitterList& emitters, const unsigned int version) {
  common::CheckClassVersion(version, 0, "partsys::ParticleSystem::Emitters");
  common::SerializeOwnedPointers(ar, *emitters.list, "null emitter");
}

template <class Archive>
void Emitter::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 3, "partsys::Emitter");
  ar& make_nvp("Name", Name);
  ar& make_nvp("Type", Type);
  ar& make_nvp("Form", Form);
  ar& make_nvp("Texture", Texture);
  ar& make_nvp("Technique", Technique);
  ar& make_nvp("Size", Size);
  ar& make_nvp("Center", Center);
  ar& make_nvp("Orientation", Orientation);
  ar& make_nvp("Direction", Direction);
  if (version == 0) {
    math::vec3 force;  // the first files' force, replaced by the gravity influence
    ar& make_nvp("Force", force);
  }
  ar& make_nvp("MaxParticles", MaxParticles);
  ar& make_nvp("Life", Life);
  ar& make_nvp("EmitStart", EmitStart);
  ar& make_nvp("Loop", Loop);
  ar& make_nvp("EmitSpeed", EmitSpeed);
  ar& make_nvp("EmitSpread", EmitSpread);
  ar& make_nvp("EmitDeviation", EmitDeviation);
  ar& make_nvp("ParticleLife", ParticleLife);
  ar& make_nvp("ParticleSpeed", ParticleSpeed);
  if (version != 1) ar& make_nvp("ParticleMass", ParticleMass);
  ar& make_nvp("ParticleSize", ParticleSize);
  ar& make_nvp("SizeFunc", SizeFunc);
  ar& make_nvp("ColorFunc", ColorFunc);
  ar& make_nvp("EmitFunc", EmitFunc);
  if (version >= 1) {
    ar& make_nvp("GravityInfluence", GravityInfluence);
    ar& make_nvp("Deceleration", Deceleration);
  }
  if (version >= 3) {
    ar& make_nvp("StartAngle", StartAngle);
    ar& make_nvp("StartAngleSpread", StartAngleSpread);
    ar& make_nvp("RotateSpeed", RotateSpeed);
    ar& make_nvp("RotateSpeedSpread", RotateSpeedSpread);
    ar& make_nvp("RandomDirection", RandomDirection);
    ar& make_nvp("ParticleSpeedSpread", ParticleSpeedSpread);
    ar& make_nvp("ParticleSizeSpread", ParticleSizeSpread);
    ar& make_nvp("ParticleLifeSpread", ParticleLifeSpread);
    ar& make_nvp("ParticleMassSpread", ParticleMassSpread);
    ar& make_nvp("TextureType", TextureType);
    ar& make_nvp("ImageId", ImageId);
  }
  if constexpr (Archive::is_loading::value) {
    if (version == 1) ParticleMass = 1.0f;
    // The first files stored the size as a radius.
    if (version < 3) ParticleSize *= 2.0f;
    if (!(Deceleration >= math::Epsilon)) Deceleration = math::Epsilon;
  }
}

template <class Archive>
void ParticleSystem::serialize(Archive& ar, unsigned version) {
  common::CheckClassVersion(version, 0, "partsys::ParticleSystem");
  EmitterList list{&emitters_};
  ar& make_nvp("Emitters", list);
  ar& make_nvp("TimeScale", TimeScale);
}

template void ParticleSystem::serialize(common::binary_iarchive&, unsigned);
template void ParticleSystem::serialize(boost::archive::binary_oarchive&, unsigned);

void TakeLoadedParticleSystem(ParticleSystem& system, ParticleSystem& loaded) {
  system.TimeScale = loaded.TimeScale;
  system.emitters_.swap(loaded.emitters_);
  for (const EmitterPtr& emitter : system.emitters_) {
    emitter->Owner = &system;
    emitter->LoadTexture();
  }
}

namespace {

void ReadParticleFile(ParticleSystem& system, common::BinaryIArchiveFile& file) {
  ParticleSystem loaded;
  common::LoadItem(file, "ParticleSystem", loaded);
  file.Close();
  TakeLoadedParticleSystem(system, loaded);
}

}  // namespace

void LoadParticleSystem(ParticleSystem& system, const std::wstring& name) {
  // Names come from descriptor files: the confined root refuses ".." and ways out of the mounts. A
  // folder (an empty name among them) is no template, though the file system would open it.
  const std::wstring path = L"Particles/" + name;
  const poly::PolyContext root = poly::PolyContext().Confined();
  if (!root->IsFile(path)) throw common::file_open_error(path);
  common::BinaryIArchiveFile file(path, root);
  ReadParticleFile(system, file);
}

void ReadParticleSystem(ParticleSystem& system, std::streambuf& bytes, const std::wstring& name) {
  common::BinaryIArchiveFile file(bytes, name);
  ReadParticleFile(system, file);
}

void SaveParticleSystem(const ParticleSystem& system, const std::wstring& path, const poly::PolyContext& context) {
  common::SaveArchive<common::BinaryOArchiveFile>(system, "ParticleSystem", path, context);
}

}  // namespace partsys
