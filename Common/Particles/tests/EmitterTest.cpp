// Emitters running: emission by the rate curve's area whatever the frame rate, the carry of
// fractions, the clamp after a pause, the particle limit, the forms and direction modes, the closed
// form of the motion, looping, ending, stopping and restarting.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "Foundation/managers/TimeManager.h"
#include "Foundation/math/Matrix.h"
#include "Foundation/math/Random.h"
#include "Particles/Emitter.h"
#include "Particles/ParticleSystem.h"
#include "Platform/Random/Random.h"

namespace {

using partsys::Emitter;
using partsys::EmitterPtr;

// The game clock at 0 and the effects' generator at its start, so that every test draws alike.
class EmitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    managers::TimeManager::Instance().Reset();
    platform::SeedRandom(1);
  }
  void TearDown() override { managers::TimeManager::Instance().Reset(); }

  // An emitter whose particles outlive the test: only emission removes or adds.
  static EmitterPtr LongLived() {
    EmitterPtr emitter(new Emitter);
    emitter->ParticleLife = 100.0f;
    return emitter;
  }
  // Updates from just after 0 up to the end in steps; the particle count then.
  static std::size_t RunSteps(Emitter& emitter, float step, float end) {
    for (float now = step; now <= end + 1e-4f; now += step) emitter.Update(now);
    return emitter.Particles.size();
  }
};

TEST_F(EmitterTest, ACycleEmitsTheRateCurvesAreaWhateverTheFrameRate) {
  struct Case {
    float emitSpeed, life;
    math::LinearFunc<float> rate;
    bool loop;
    float end;
    std::size_t expected;
  };
  const Case cases[] = {
      {5.0f, 1.0f, {1.0f, 1.0f}, false, 1.0f, 5},
      // A ramp from 0 to 2 has the area 1: EmitSpeed x Life particles in a cycle.
      {4.0f, 2.0f, {0.0f, 2.0f}, false, 2.0f, 8},
      // A falling ramp emits its first three quarters in the first half.
      {8.0f, 1.0f, {2.0f, 0.0f}, false, 0.5f, 6},
      // Looping cycles each emit their whole area, the frame at a cycle's end included.
      {5.0f, 1.0f, {1.0f, 1.0f}, true, 3.0f, 15},
      // A cycle that is over emits nothing more.
      {5.0f, 1.0f, {1.0f, 1.0f}, false, 3.0f, 5},
  };
  for (const Case& c : cases) {
    for (const float step : {0.0625f, 0.125f, 0.25f, 0.5f}) {
      SCOPED_TRACE(testing::Message() << "speed " << c.emitSpeed << " life " << c.life << " step " << step);
      EmitterPtr emitter = LongLived();
      emitter->EmitSpeed = c.emitSpeed;
      emitter->Life = c.life;
      emitter->EmitFunc = c.rate;
      emitter->Loop = c.loop;
      EXPECT_EQ(RunSteps(*emitter, step, c.end), c.expected);
    }
  }
}

TEST_F(EmitterTest, FractionsCarryToLaterFramesAndBirthsSpreadOverTheWindow) {
  EmitterPtr emitter = LongLived();
  emitter->Update(0.1f);
  EXPECT_TRUE(emitter->Particles.empty());
  EXPECT_NEAR(emitter->EmitAccumulator, 0.5f, 1e-5f);
  emitter->Update(0.2f);
  ASSERT_EQ(emitter->Particles.size(), 1u);
  EXPECT_NEAR(emitter->EmitAccumulator, 0.0f, 1e-5f);
  // The first birth is at the window's start.
  EXPECT_FLOAT_EQ(emitter->Particles[0].BirthTime, 0.1f);

  // Four due in one window: births at its quarters.
  EmitterPtr fast = LongLived();
  fast->EmitSpeed = 40.0f;
  fast->Update(0.1f);
  ASSERT_EQ(fast->Particles.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(fast->Particles[k].BirthTime, 0.025f * k, 1e-6f) << k;
}

TEST_F(EmitterTest, AfterALongPauseBirthsSpreadOverOneParticleLifeOnly) {
  EmitterPtr emitter(new Emitter);
  emitter->Life = 128.0f;
  emitter->EmitSpeed = 2.0f;
  emitter->ParticleLife = 2.0f;
  emitter->Update(16.0f);
  // One particle life of emission, not sixteen seconds' worth.
  ASSERT_EQ(emitter->Particles.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(emitter->Particles[k].BirthTime, 14.0f + 0.5f * k);
}

TEST_F(EmitterTest, AFullEmitterEmitsNothingAndDropsTheWholePartOfItsCarry) {
  EmitterPtr emitter = LongLived();
  emitter->MaxParticles = 3;
  emitter->EmitSpeed = 25.0f;
  emitter->Update(0.1f);  // 2.5 due
  EXPECT_EQ(emitter->Particles.size(), 2u);
  emitter->Update(0.2f);  // 3 due, room for 1
  EXPECT_EQ(emitter->Particles.size(), 3u);
  EXPECT_NEAR(emitter->EmitAccumulator, 0.0f, 1e-5f);
  emitter->Update(0.3f);
  EXPECT_EQ(emitter->Particles.size(), 3u);
  EXPECT_NEAR(emitter->EmitAccumulator, 0.5f, 1e-5f);
}

TEST_F(EmitterTest, ParticlesDieOnlyPastTheirLife) {
  EmitterPtr emitter(new Emitter);
  emitter->EmitSpeed = 10.0f;
  emitter->ParticleLife = 0.5f;
  emitter->Loop = false;
  emitter->Update(0.1f);
  ASSERT_EQ(emitter->Particles.size(), 1u);
  const float birth = emitter->Particles[0].BirthTime;
  emitter->Stop();
  // At exactly its life it survives one more update; beyond it, it goes.
  emitter->Update(birth + 0.5f);
  EXPECT_EQ(emitter->Particles.size(), 1u);
  emitter->Update(birth + 0.5001f);
  EXPECT_TRUE(emitter->Particles.empty());
}

TEST_F(EmitterTest, ANonLoopingEmitterEndsWhenItsLastParticleDiesALoopingOneLivesOn) {
  EmitterPtr once(new Emitter);
  once->Loop = false;
  once->ParticleLife = 0.5f;
  once->EmitStart = 0.5f;
  once->EmissionStart = 0.5f;
  once->Update(0.25f);
  EXPECT_TRUE(once->IsAlive());  // waiting for its cycle
  EXPECT_TRUE(once->Particles.empty());
  RunSteps(*once, 0.125f, 1.5f);
  EXPECT_FALSE(once->Particles.empty());
  EXPECT_TRUE(once->IsAlive());
  once->Update(2.0f);
  EXPECT_TRUE(once->Particles.empty());
  EXPECT_FALSE(once->IsAlive());

  EmitterPtr looping(new Emitter);
  looping->ParticleLife = 0.1f;
  looping->Stop();
  looping->Update(50.25f);
  EXPECT_TRUE(looping->IsAlive());
  // The cycle is re-based onto the whole cycles passed.
  EXPECT_FLOAT_EQ(looping->EmissionStart, 50.0f);
}

TEST_F(EmitterTest, StopLetsParticlesFinishStartRestartsResumeKeepsThem) {
  partsys::ParticleSystem system;
  EmitterPtr emitter = LongLived();
  system.AddEmitter(emitter);
  emitter->Update(0.5f);
  const std::size_t born = emitter->Particles.size();
  ASSERT_GT(born, 0u);
  system.StopEmission();
  EXPECT_TRUE(system.IsStopped());
  emitter->Update(1.0f);
  EXPECT_EQ(emitter->Particles.size(), born);
  system.ResumeEmission();
  EXPECT_FALSE(system.IsStopped());
  emitter->Update(1.5f);
  EXPECT_GT(emitter->Particles.size(), born);

  // Start on an emitting system changes nothing; on a stopped one it drops the particles.
  const std::size_t now = emitter->Particles.size();
  system.Start();
  EXPECT_EQ(emitter->Particles.size(), now);
  system.StopEmission();
  system.Start();
  EXPECT_TRUE(emitter->Particles.empty());
  EXPECT_TRUE(emitter->Emitting);

  // A disabled system's emitters emit nothing.
  system.SetEnabled(false);
  emitter->Update(5.0f);
  EXPECT_TRUE(emitter->Particles.empty());
}

TEST_F(EmitterTest, FrameIndicesFollowTheTextureType) {
  struct Case {
    int textureType, imageId, lowest, highest;
  };
  for (const Case& c : {Case{0, -1, 0, 0}, Case{0, 3, 0, 0}, Case{1, 2, 3, 3}, Case{1, -1, 1, 4}}) {
    EmitterPtr emitter = LongLived();
    emitter->TextureType = c.textureType;
    emitter->ImageId = c.imageId;
    emitter->EmitSpeed = 200.0f;
    emitter->Update(0.5f);
    ASSERT_EQ(emitter->Particles.size(), 100u);
    std::vector<int> seen(5, 0);
    for (const partsys::Particle& p : emitter->Particles) {
      ASSERT_GE(p.FrameIndex, c.lowest);
      ASSERT_LE(p.FrameIndex, c.highest);
      ++seen[static_cast<std::size_t>(p.FrameIndex)];
    }
    // A random image uses all four.
    if (c.lowest != c.highest) {
      for (int i = c.lowest; i <= c.highest; ++i) EXPECT_GT(seen[static_cast<std::size_t>(i)], 0) << i;
    }
  }
}

TEST_F(EmitterTest, StartPointsLieOnTheirForms) {
  const math::vec3 centre(1.0f, 2.0f, 3.0f);
  struct Case {
    int form;
    bool onSurface;  // at the form's radius exactly, else within it
  };
  for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, false}, Case{4, true}, Case{5, false}, Case{9, false}}) {
    SCOPED_TRACE(c.form);
    EmitterPtr emitter = LongLived();
    emitter->Form = c.form;
    emitter->Size = 2.0f;
    emitter->Center = centre;
    emitter->EmitSpeed = 100.0f;
    emitter->Update(0.5f);
    ASSERT_EQ(emitter->Particles.size(), 50u);
    for (const partsys::Particle& p : emitter->Particles) {
      const math::vec3 q = p.Position - centre;
      const float distance = q.Length();
      switch (c.form) {
        case 0:
          EXPECT_LT(distance, 1e-5f);
          break;
        case 9:  // no such form: the origin
          EXPECT_LT(p.Position.Length(), 1e-5f);
          break;
        case 1:  // along the orientation (y)
          EXPECT_NEAR(q.x, 0.0f, 1e-5f);
          EXPECT_NEAR(q.z, 0.0f, 1e-5f);
          EXPECT_LE(std::fabs(q.y), 2.0f + 1e-5f);
          break;
        case 2:
        case 3:  // in the plane across the orientation
          EXPECT_NEAR(q.y, 0.0f, 1e-5f);
          break;
        default:
          break;
      }
      if (c.form == 9) continue;
      if (c.onSurface) {
        // On the circle or sphere, or at the centre when every draw was 0.
        if (distance > 1e-5f) {
          EXPECT_NEAR(distance, 2.0f, 1e-4f);
        }
      } else {
        EXPECT_LE(distance, 2.0f + 1e-4f);
      }
    }
  }
}

TEST_F(EmitterTest, DirectionModesGiveTheStartVelocity) {
  // Directed, no spread: straight along the direction, at the particle speed.
  EmitterPtr straight = LongLived();
  straight->Direction = math::vec3(0.0f, 0.0f, 2.0f);
  straight->ParticleSpeed = 3.0f;
  straight->Deceleration = 1.0f;
  straight->Update(0.2f);
  ASSERT_FALSE(straight->Particles.empty());
  // With no gravity the offset is -u tau, tau = mass / deceleration = 1.
  EXPECT_TRUE(straight->Particles[0].Offset.Equals(math::vec3(0.0f, 0.0f, -3.0f)));

  // Directed from the centre with a deviation: a cone of that half angle round the direction.
  EmitterPtr cone = LongLived();
  cone->EmitDeviation = 30.0f;
  cone->EmitSpeed = 100.0f;
  cone->Update(0.5f);
  for (const partsys::Particle& p : cone->Particles) {
    const math::vec3 u = -p.Offset;  // tau 1
    EXPECT_NEAR(u.Length(), 1.0f, 1e-4f);
    const float angle = std::acos(std::min(1.0f, u.y)) * 57.29578f;
    // A tilt axis of length 0 (both draws 0) leaves the direction as it is.
    if (angle > 0.01f) {
      EXPECT_NEAR(angle, 30.0f, 0.01f);
    }
  }

  // Random: any direction, unit speed; a zero direction gives none.
  EmitterPtr random = LongLived();
  random->Type = 1;
  random->EmitSpeed = 100.0f;
  random->Update(0.5f);
  bool downwards = false;
  for (const partsys::Particle& p : random->Particles) downwards = downwards || p.Offset.y > 0.0f;
  EXPECT_TRUE(downwards);
  EmitterPtr none = LongLived();
  none->Direction = math::vec3();
  none->Update(0.2f);
  ASSERT_FALSE(none->Particles.empty());
  EXPECT_TRUE(none->Particles[0].Offset.Equals(math::vec3()));
}

// A particle's draws come in their order: its five spreads, then its direction's three, then its
// speed's, whatever order the compiler would evaluate one expression in.
TEST_F(EmitterTest, AParticlesDirectionIsDrawnBeforeItsSpeed) {
  EmitterPtr emitter = LongLived();
  emitter->Type = 1;
  emitter->ParticleSpeed = 3.0f;
  emitter->ParticleSpeedSpread = 2.0f;
  emitter->ParticleMass = 1.0f;
  emitter->Deceleration = 1.0f;
  emitter->GravityInfluence = 0.0f;
  emitter->RandomDirection = false;
  emitter->Update(0.2f);
  ASSERT_FALSE(emitter->Particles.empty());

  platform::SeedRandom(1);
  for (int spread = 0; spread < 5; ++spread) math::RandomSymmetric(0.0f);
  float e[3];
  for (float& draw : e) draw = static_cast<float>(100 - platform::Rand() % 200) * 0.01f;
  const float speed = 3.0f + math::RandomSymmetric(2.0f);
  const math::vec3 velocity = math::Normalize(math::vec3(e[1], e[0], e[2])) * speed;
  // No gravity and tau 1: the offset is the start velocity turned back.
  EXPECT_TRUE(emitter->Particles[0].Offset.Equals(-velocity, 1e-5f));
}

TEST_F(EmitterTest, PositionsFollowTheClosedFormAndTheSystemsPlacement) {
  partsys::ParticleSystem system;
  system.SetTransform(math::mat4x4::Translation(math::vec3(10.0f, 0.0f, 0.0f)));
  EmitterPtr emitter = LongLived();
  system.AddEmitter(emitter);
  emitter->Direction = math::vec3(1.0f, 0.0f, 0.0f);
  emitter->ParticleSpeed = 4.0f;
  emitter->ParticleMass = 2.0f;
  emitter->Deceleration = 0.5f;  // tau 4
  emitter->GravityInfluence = 0.5f;
  emitter->Update(0.2f);
  ASSERT_FALSE(emitter->Particles.empty());
  const partsys::Particle& p = emitter->Particles[0];
  EXPECT_FLOAT_EQ(p.DecayTime, 4.0f);
  EXPECT_TRUE(p.Position.Equals(math::vec3(10.0f, 0.0f, 0.0f)));
  const math::vec3 u(4.0f, 0.0f, 0.0f);
  const math::vec3 g = partsys::Gravity * 0.5f;
  for (const float t : {0.0f, 0.5f, 2.0f, 10.0f}) {
    SCOPED_TRACE(t);
    // Start + terminal drift x t + (u - terminal drift) tau (1 - e^(-t/tau)).
    const float h = 1.0f - std::exp(-t / 4.0f);
    const math::vec3 expected = p.Position + g * 4.0f * t + (u - g * 4.0f) * 4.0f * h;
    EXPECT_TRUE(p.PositionAt(t).Equals(expected, 1e-4f));
  }
  // Moving off at the start velocity: the first small step goes the speed's way.
  const math::vec3 early = (p.PositionAt(1e-3f) - p.Position) * 1000.0f;
  EXPECT_NEAR(early.x, 4.0f, 1e-2f);
}

TEST_F(EmitterTest, ACopyStartsAfreshWithTheTemplatesFieldsAndAFloorUnderTheDrag) {
  EmitterPtr original = LongLived();
  original->Update(0.5f);
  original->Stop();
  original->Deceleration = 0.0f;
  original->Name = L"smoke";
  const EmitterPtr copy = original->Clone();
  EXPECT_EQ(copy->Name, L"smoke");
  EXPECT_TRUE(copy->Particles.empty());
  EXPECT_TRUE(copy->Emitting && copy->Visible && copy->Alive);
  EXPECT_EQ(copy->EmitAccumulator, 0.0f);
  EXPECT_GE(copy->Deceleration, math::Epsilon);
  EXPECT_EQ(copy->TextureResource, original->TextureResource);
  ASSERT_TRUE(copy->TextureResource);
}

TEST_F(EmitterTest, OddNumbersFromATemplateNeitherFailNorRunAway) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  const std::vector<std::function<void(Emitter&)>> cases = {
      [](Emitter& e) { e.Life = 0.0f; },
      [](Emitter& e) { e.Life = -1.0f; },
      [nan](Emitter& e) { e.Life = nan; },
      [](Emitter& e) { e.Life = 1e-30f; },
      [inf](Emitter& e) { e.EmitSpeed = inf; },
      [nan](Emitter& e) { e.EmitSpeed = nan; },
      [](Emitter& e) { e.EmitSpeed = -5.0f; },
      [inf](Emitter& e) {
        e.EmitSpeed = inf;
        e.MaxParticles = INT_MAX;
      },
      [](Emitter& e) { e.MaxParticles = INT_MIN; },
      [nan](Emitter& e) { e.EmitFunc.Nodes = {{0.0f, nan}, {nan, 1.0f}, {1.0f, 1.0f}}; },
      [](Emitter& e) { e.EmitFunc.Nodes.clear(); },
      [](Emitter& e) {
        e.ParticleMass = 0.0f;
        e.GravityInfluence = 1.0f;
      },
      [](Emitter& e) { e.ParticleMass = -1.0f; },
      [inf](Emitter& e) { e.ParticleLife = inf; },
      [](Emitter& e) { e.ParticleLife = -1.0f; },
      [](Emitter& e) {
        e.TextureType = 1;
        e.ImageId = INT_MAX;
      },
      [](Emitter& e) {
        e.Form = 2;
        e.Orientation = math::vec3();
        e.EmitDeviation = 10.0f;
      },
      [](Emitter& e) { e.Direction = math::vec3(0.0f, -1.0f, 0.0f); e.EmitSpread = 45.0f; e.Form = 4; },
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EmitterPtr emitter(new Emitter);
    cases[i](*emitter);
    for (const float now : {0.0f, 0.05f, 0.1f, 3.0f, 3.05f, 1000.0f}) {
      ASSERT_NO_THROW(emitter->Update(now));
      EXPECT_LE(emitter->Particles.size(), static_cast<std::size_t>(Emitter::ParticleLimit));
    }
    for (const partsys::Particle& p : emitter->Particles) (void)p.PositionAt(0.5f);
  }
}

TEST(ParticleCurveTest, ValuesInterpolateAndAnswerOutsideTheNodesWithTheError) {
  math::LinearFunc<float> curve;
  curve.Nodes = {{0.0f, 1.0f}, {0.5f, 3.0f}, {1.0f, 0.0f}};
  EXPECT_FLOAT_EQ(curve.Value(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(curve.Value(0.25f), 2.0f);
  EXPECT_FLOAT_EQ(curve.Value(0.5f), 3.0f);
  EXPECT_FLOAT_EQ(curve.Value(1.0f), 0.0f);
  for (const float outside : {-0.5f, 1.5f}) {
    try {
      curve.Value(outside);
      ADD_FAILURE() << outside;
    } catch (const common::exception& error) {
      EXPECT_EQ(error.message(), L"incorrect exception");
    }
  }
  EXPECT_THROW(math::LinearFunc<float>().Value(0.0f), common::exception);
  // Drawing clamps instead.
  EXPECT_FLOAT_EQ(curve.ValueClamped(1.5f, 7.0f), 0.0f);
  EXPECT_FLOAT_EQ(math::LinearFunc<float>().ValueClamped(0.5f, 7.0f), 7.0f);

  // Areas: clipped to the nodes; trapezoids of the pieces.
  EXPECT_FLOAT_EQ(curve.Integral(0.0f, 1.0f), 0.5f * (1.0f + 3.0f) * 0.5f + 0.5f * 3.0f * 0.5f);
  EXPECT_FLOAT_EQ(curve.Integral(-1.0f, 0.25f), 0.5f * (1.0f + 2.0f) * 0.25f);
  EXPECT_FLOAT_EQ(curve.Integral(1.0f, 2.0f), 0.0f);
  const math::LinearFunc<math::color4> colours(math::color4(0, 0, 0, 0), math::color4(1, 2, 3, 4));
  EXPECT_TRUE(colours.Integral(0.0f, 1.0f).IsNear(math::color4(0.5f, 1.0f, 1.5f, 2.0f)));
}

}  // namespace
