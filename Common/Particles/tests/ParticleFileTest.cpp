/*
 * Writes particle systems into archives in memory and reads them back through ReadParticleSystem.
 * Current systems are saved by Bytes and compared field by field; older ones are imitated by
 * OldEmitter and OldSystem, whose template argument picks both the fields written and the class
 * version stored, and are turned into current systems by ReadOld. The last test cuts and alters
 * good bytes to check that a refused read throws an error with the file's name and leaves the
 * target untouched. A new emitter field needs a place both in UnusualEmitter and in
 * ExpectSameEmitter, or its loss would go unnoticed.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/binary_oarchive.hpp>

#define FUZZ_FINDINGS_THROW
#include "Foundation/common/ArchiveFile.h"
#include "Foundation/common/Serialization.h"
#include "Foundation/math/MathArchive.h"
#include "Foundation/math/Scalar.h"
#include "Particles/ParticleFile.h"
#include "fuzz/ParticleFileInput.h"

namespace particle_file_tests {

using partsys::Emitter;
using partsys::EmitterPtr;
using partsys::ParticleSystem;

// An emitter whose every field differs from the defaults.
EmitterPtr UnusualEmitter() {
  // A field left out of the saving or the reading would come back with its default. Had the test
  // used that same default, the comparison would pass and hide the loss.
  EmitterPtr e(new Emitter);
  e->Name = L"sparks";
  e->Type = 1;
  e->Form = 4;
  e->Texture = L"Particles/spark.dds";
  e->Technique = 1;
  e->Size = 2.5f;
  e->Center = {1, 2, 3};
  e->Orientation = {0, 0, 1};
  e->Direction = {1, 0, 0};
  e->MaxParticles = 64;
  e->Life = 0.75f;
  e->EmitStart = 0.25f;
  e->Loop = false;
  e->EmitSpeed = 40.0f;
  e->EmitSpread = 15.0f;
  e->EmitDeviation = 5.0f;
  e->ParticleLife = 1.5f;
  e->ParticleSpeed = 3.0f;
  e->ParticleMass = 0.5f;
  e->ParticleSize = 0.3f;
  e->SizeFunc = math::LinearFunc<float>(0.5f, 2.0f);
  e->ColorFunc = math::LinearFunc<math::color4>(math::color4(1, 0.5f, 0, 1), math::color4(0.2f, 0.2f, 0.2f, 0));
  // Three nodes, where the two linear curves above are given by two end values, so the number of
  // nodes has to be stored as well.
  e->EmitFunc.Nodes = {{0.0f, 1.0f}, {0.2f, 3.0f}, {1.0f, 0.0f}};
  e->GravityInfluence = 0.8f;
  e->Deceleration = 2.0f;
  e->StartAngle = 0.1f;
  e->StartAngleSpread = 0.2f;
  e->RotateSpeed = 0.3f;
  e->RotateSpeedSpread = 0.4f;
  e->RandomDirection = false;
  e->ParticleSpeedSpread = 0.5f;
  e->ParticleSizeSpread = 0.05f;
  e->ParticleLifeSpread = 0.25f;
  e->ParticleMassSpread = 0.1f;
  e->TextureType = 1;
  // A negative value checks that the sign survives.
  e->ImageId = -1;
  return e;
}

// The size check is an assertion because the loop indexes both lists with one count. It leaves
// just this function, so a caller goes on to compare the remaining fields.
template <class T>
void ExpectSameCurve(const math::BasicFunc<T>& a, const math::BasicFunc<T>& b) {
  ASSERT_EQ(a.Nodes.size(), b.Nodes.size());
  for (std::size_t i = 0; i < a.Nodes.size(); ++i) {
    EXPECT_EQ(a.Nodes[i].x, b.Nodes[i].x);
    EXPECT_EQ(a.Nodes[i].y, b.Nodes[i].y);
  }
}

// Values are compared exactly, floats too, because a binary archive keeps their bits and no
// rounding is expected. What belongs to a running emitter, such as its particles or its loaded
// texture, is not compared.
void ExpectSameEmitter(const Emitter& a, const Emitter& b) {
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.Type, b.Type);
  EXPECT_EQ(a.Form, b.Form);
  EXPECT_EQ(a.Texture, b.Texture);
  EXPECT_EQ(a.Technique, b.Technique);
  EXPECT_EQ(a.Size, b.Size);
  EXPECT_EQ(a.Center, b.Center);
  EXPECT_EQ(a.Orientation, b.Orientation);
  EXPECT_EQ(a.Direction, b.Direction);
  EXPECT_EQ(a.MaxParticles, b.MaxParticles);
  EXPECT_EQ(a.Life, b.Life);
  EXPECT_EQ(a.EmitStart, b.EmitStart);
  EXPECT_EQ(a.Loop, b.Loop);
  EXPECT_EQ(a.EmitSpeed, b.EmitSpeed);
  EXPECT_EQ(a.EmitSpread, b.EmitSpread);
  EXPECT_EQ(a.EmitDeviation, b.EmitDeviation);
  EXPECT_EQ(a.ParticleLife, b.ParticleLife);
  EXPECT_EQ(a.ParticleSpeed, b.ParticleSpeed);
  EXPECT_EQ(a.ParticleMass, b.ParticleMass);
  EXPECT_EQ(a.ParticleSize, b.ParticleSize);
  ExpectSameCurve(a.SizeFunc, b.SizeFunc);
  ExpectSameCurve(a.ColorFunc, b.ColorFunc);
  ExpectSameCurve(a.EmitFunc, b.EmitFunc);
  EXPECT_EQ(a.GravityInfluence, b.GravityInfluence);
  EXPECT_EQ(a.Deceleration, b.Deceleration);
  EXPECT_EQ(a.StartAngle, b.StartAngle);
  EXPECT_EQ(a.StartAngleSpread, b.StartAngleSpread);
  EXPECT_EQ(a.RotateSpeed, b.RotateSpeed);
  EXPECT_EQ(a.RotateSpeedSpread, b.RotateSpeedSpread);
  EXPECT_EQ(a.RandomDirection, b.RandomDirection);
  EXPECT_EQ(a.ParticleSpeedSpread, b.ParticleSpeedSpread);
  EXPECT_EQ(a.ParticleSizeSpread, b.ParticleSizeSpread);
  EXPECT_EQ(a.ParticleLifeSpread, b.ParticleLifeSpread);
  EXPECT_EQ(a.ParticleMassSpread, b.ParticleMassSpread);
  EXPECT_EQ(a.TextureType, b.TextureType);
  EXPECT_EQ(a.ImageId, b.ImageId);
}

// The inner block ends the archive's life before the bytes are taken, so that everything it writes
// on closing is in the result. The buffer is declared outside because it has to outlive the
// archive.
std::string Bytes(const ParticleSystem& system) {
  std::stringbuf bytes;
  {
    common::BinaryOArchiveFile file(bytes, L"memory.psy");
    common::SaveItem(file, "ParticleSystem", system);
    file.Close();
  }
  return bytes.str();
}

TEST(ParticleFileTest, ATemplateReadsBackEveryEmitterFieldAndItsCopiesCarryThem) {
  ParticleSystem written;
  written.TimeScale = 0.5f;
  // An unusual emitter followed by a default one: if the first record were read too short or too
  // long, the second would come out wrong.
  written.AddEmitter(UnusualEmitter());
  written.AddEmitter(EmitterPtr(new Emitter));
  std::stringbuf bytes(Bytes(written));
  ParticleSystem read;
  partsys::ReadParticleSystem(read, bytes, L"memory.psy");
  EXPECT_EQ(read.TimeScale, 0.5f);
  ASSERT_EQ(read.GetEmitters().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) ExpectSameEmitter(*read.GetEmitters()[i], *written.GetEmitters()[i]);
  // The default emitter loops: the effect never ends.
  EXPECT_LT(read.GetLongestLifetime(), 0.0f);

  const ParticleSystem copy(read);
  ASSERT_EQ(copy.GetEmitters().size(), 2u);
  // The copy has emitters of its own and doesn't share the original's. The use count of 1 below
  // shows that nobody but the copy holds them.
  EXPECT_NE(copy.GetEmitters()[0], read.GetEmitters()[0]);
  ExpectSameEmitter(*copy.GetEmitters()[0], *read.GetEmitters()[0]);
  EXPECT_EQ(copy.GetEmitters()[0]->use_count(), 1u);
}

// ---- Older emitter records ----------------------------------------------------------------------

// The emitter record as version V wrote it (see Emitter::serialize).
template <int V>
struct OldEmitter {
  // These four have members of their own because the test checks how they are converted. The
  // remaining fields share a few local values in serialize.
  float mass = 0.5f;
  float size = 0.3f;
  float deceleration = 0.0f;
  float lifeSpread = 0.25f;

  // The order and the types are the format: a binary archive has no field names to find its place
  // by, so moving one line would shift whatever follows it.
  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    using boost::serialization::make_nvp;
    std::wstring name = L"old", texture;
    int number = 0;
    math::vec3 vector;
    float life = 1.0f;
    bool loop = false;
    math::LinearFunc<float> curve(1.0f, 1.0f);
    math::LinearFunc<math::color4> colours(math::color4(1, 1, 1, 1), math::color4(1, 1, 1, 1));
    ar& make_nvp("Name", name) & make_nvp("Type", number) & make_nvp("Form", number);
    ar& make_nvp("Texture", texture) & make_nvp("Technique", number) & make_nvp("Size", life);
    ar& make_nvp("Center", vector) & make_nvp("Orientation", vector) & make_nvp("Direction", vector);
    // Version 0 alone has this vector, and a reader must step over it to reach the fields behind
    // it.
    if (V == 0) ar& make_nvp("Force", vector);
    ar& make_nvp("MaxParticles", number) & make_nvp("Life", life) & make_nvp("EmitStart", life);
    ar& make_nvp("Loop", loop) & make_nvp("EmitSpeed", life) & make_nvp("EmitSpread", life);
    ar& make_nvp("EmitDeviation", life) & make_nvp("ParticleLife", life) & make_nvp("ParticleSpeed", life);
    // Version 1 wrote no mass, while version 0 before it and version 2 after it did, hence the
    // test for one version and not for a range.
    if (V != 1) ar& make_nvp("ParticleMass", mass);
    ar& make_nvp("ParticleSize", size);
    ar& make_nvp("SizeFunc", curve) & make_nvp("ColorFunc", colours) & make_nvp("EmitFunc", curve);
    if (V >= 1) ar& make_nvp("GravityInfluence", life) & make_nvp("Deceleration", deceleration);
    if (V >= 3) {
      ar& make_nvp("StartAngle", life) & make_nvp("StartAngleSpread", life) & make_nvp("RotateSpeed", life);
      ar& make_nvp("RotateSpeedSpread", life) & make_nvp("RandomDirection", loop);
      ar& make_nvp("ParticleSpeedSpread", life) & make_nvp("ParticleSizeSpread", life);
      ar& make_nvp("ParticleLifeSpread", lifeSpread) & make_nvp("ParticleMassSpread", life);
      ar& make_nvp("TextureType", number) & make_nvp("ImageId", number);
    }
  }
};

template <int V>
struct OldSystem {
  // The pointers own nothing: ReadOld puts in the address of a local emitter, which has to live
  // until the system is saved.
  std::vector<OldEmitter<V>*> emitters;
  // Written after the emitters, so reading back 2 also proves that the emitter record was consumed
  // to its exact end.
  float timeScale = 2.0f;

  template <class Archive>
  void serialize(Archive& ar, unsigned) {
    ar& boost::serialization::make_nvp("Emitters", emitters);
    ar& boost::serialization::make_nvp("TimeScale", timeScale);
  }
};

}  // namespace particle_file_tests

namespace boost {
namespace serialization {
// The BOOST_CLASS_VERSION macro takes a complete class and can't cover a template, so the trait is
// specialised by hand. It has to stand before ReadOld is instantiated; otherwise the default
// version 0 would be stored for every layout.
template <int V>
struct version<particle_file_tests::OldEmitter<V>> {
  typedef mpl::int_<V> type;
  typedef mpl::integral_c_tag tag;
  BOOST_STATIC_CONSTANT(int, value = V);
};
}  // namespace serialization
}  // namespace boost

namespace particle_file_tests {

// Saves under the item name used for current systems, so that the ordinary reader takes the bytes
// for a template file and converts the record by its stored version.
template <int V>
ParticleSystem ReadOld() {
  OldEmitter<V> emitter;
  OldSystem<V> system;
  system.emitters.push_back(&emitter);
  std::stringbuf bytes;
  {
    common::BinaryOArchiveFile file(bytes, L"old.psy");
    common::SaveItem(file, "ParticleSystem", system);
    file.Close();
  }
  ParticleSystem read;
  partsys::ReadParticleSystem(read, bytes, L"old.psy");
  return read;
}

TEST(ParticleFileTest, OlderEmitterRecordsKeepTheDefaultsOfWhatTheyLack) {
  // The writer puts 0.3 as size, and versions 0 to 2 must read it as 0.6, a diameter. It puts 0 as
  // deceleration, which comes back as Epsilon; version 0 stores none and gets 1. Version 1 has no
  // mass and gets 1, and the life spread of 0.25 shows up in version 3 alone, the others having 0.
  const struct {
    const char* what;
    ParticleSystem system;
    float mass;
    float size;
    float deceleration;
    float lifeSpread;
  } cases[] = {
      // Version 0 has a force and no drag; 1 no mass; below 3 the size is a radius.
      {"version 0", ReadOld<0>(), 0.5f, 0.6f, 1.0f, 0.0f},
      {"version 1", ReadOld<1>(), 1.0f, 0.6f, math::Epsilon, 0.0f},
      {"version 2", ReadOld<2>(), 0.5f, 0.6f, math::Epsilon, 0.0f},
      {"version 3", ReadOld<3>(), 0.5f, 0.3f, math::Epsilon, 0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.system.TimeScale, 2.0f);
    ASSERT_EQ(c.system.GetEmitters().size(), 1u);
    const Emitter& e = *c.system.GetEmitters()[0];
    EXPECT_EQ(e.Name, L"old");
    EXPECT_FALSE(e.Loop);
    EXPECT_FLOAT_EQ(e.ParticleMass, c.mass);
    EXPECT_FLOAT_EQ(e.ParticleSize, c.size);
    EXPECT_FLOAT_EQ(e.Deceleration, c.deceleration);
    EXPECT_FLOAT_EQ(e.ParticleLifeSpread, c.lifeSpread);
  }
}

TEST(ParticleFileTest, ADamagedTemplateIsRefusedNamingItAndLeavesTheSystemAsItWas) {
  ParticleSystem written;
  written.AddEmitter(UnusualEmitter());
  written.AddEmitterTiming({0.0f, 1.0f, false, 1.0f, 0.0f});
  const std::string whole = Bytes(written);
  ParticleSystem kept;
  // This timing is the witness: its lifetime of 0 + 2 + 0 + 0 = 2 differs from what the written
  // system has, so even a partly applied read would show.
  kept.AddEmitterTiming({0.0f, 2.0f, false, 0.0f, 0.0f});
  // Every proper beginning of the file is tried, from no bytes at all to one byte short. The same
  // target is used throughout, so a change made by one failed read would show in the later rounds
  // too.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    std::stringbuf cut(whole.substr(0, length));
    // A try block takes the place of EXPECT_THROW because the caught error is looked into for its
    // path.
    try {
      partsys::ReadParticleSystem(kept, cut, L"Particles/cut.psy");
      ADD_FAILURE() << "a template cut at " << length << " was read";
    } catch (const common::archive_error& error) {
      EXPECT_EQ(error.path(), L"Particles/cut.psy");
    }
    EXPECT_FLOAT_EQ(kept.GetLongestLifetime(), 2.0f) << length;
    // The fuzz target's reading: a refusal, never a finding.
    EXPECT_NO_THROW(fuzz::ReadParticleFile(whole.substr(0, length))) << length;
  }
  // Bytes changed one at a time: refused or read, never a finding.
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::string damaged = whole;
    // The mask is not zero, so the byte really changes. The result may still be a valid file, for
    // instance with another number in a float, which is why a successful read is accepted here.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
    EXPECT_NO_THROW(fuzz::ReadParticleFile(damaged)) << at;
  }
}

}  // namespace particle_file_tests
