// The running of an emitter: emission by the rate curve's area, the start of every particle from the
// emission form and direction mode, and the handing of live particles to the drawing buffers.
#include "Particles/Emitter.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Engine/render/Renderer.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/math/Matrix.h"
#include "Foundation/math/Random.h"
#include "Foundation/poly/PolyContext.h"
#include "Particles/PartBuffer.h"
#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemPool.h"
#include "Platform/Random/Random.h"

namespace partsys {

float EmitterTiming::LongestParticleLife() const { return std::max(0.0f, ParticleLife + std::fabs(ParticleLifeSpread)); }

namespace {

constexpr float DegreesToRadians = 0.0174532924f;

float GameNow() { return managers::TimeManager::Instance().Clock().GameSeconds(); }

// (100 - rand() mod 200) / 100 of x: -0.99 x to x.
float PercentSymmetric(float x) { return static_cast<float>(100 - platform::Rand() % 200) / 100.0f * x; }
// (rand() mod 100) / 100 of x: 0 to 0.99 x.
float PercentOf(float x) { return static_cast<float>(platform::Rand() % 100) / 100.0f * x; }

bool IsZeroVector(const math::vec3& v) { return math::IsZero(v.x) && math::IsZero(v.y) && math::IsZero(v.z); }

// The rotation that turns the y axis onto the vector; none for a vector without length.
math::mat4x4 TurnFromY(const math::vec3& to) {
  math::mat4x4 turn;
  if (!IsZeroVector(to)) math::mat4x4::RotationBetween(turn, math::AxisY, to);
  return turn;
}

}  // namespace

math::vec3 Particle::PositionAt(float age) const {
  // A decay time of 0 (a massless particle) has reached its drift at once.
  const float h = DecayTime > 0.0f ? 1.0f - std::exp(-age / DecayTime) : 1.0f;
  return Position + Drift * age - Offset * h;
}

Emitter::Emitter() : TextureResource(ParticleSystemPool::Instance().GetDefaultTexture()) {
  LastEmitTime = GameNow();
  EmissionStart = LastEmitTime + EmitStart;
}

Emitter::Emitter(const EmitterTiming& timing) : Emitter() {
  Life = timing.Life;
  EmitStart = timing.EmitStart;
  Loop = timing.Loop;
  ParticleLife = timing.ParticleLife;
  ParticleLifeSpread = timing.ParticleLifeSpread;
  EmissionStart = LastEmitTime + EmitStart;
}

// basic_counted's copy takes no count: the copy starts afresh.
Emitter::Emitter(const Emitter&) = default;

Emitter::~Emitter() = default;

EmitterPtr Emitter::Clone() const {
  EmitterPtr copy(new Emitter(*this));
  copy->Particles = std::vector<Particle>();
  copy->EmitAccumulator = 0.0f;
  copy->Emitting = copy->Visible = copy->Alive = true;
  copy->LastEmitTime = GameNow();
  copy->EmissionStart = copy->LastEmitTime + EmitStart;
  if (!(copy->Deceleration >= math::Epsilon)) copy->Deceleration = math::Epsilon;
  return copy;
}

void Emitter::Start() {
  if (!Emitting) Restart();
}

void Emitter::Restart() {
  EmissionStart = LastEmitTime = GameNow() + EmitStart;
  Emitting = true;
  Particles = std::vector<Particle>();
  if (!(Deceleration >= math::Epsilon)) Deceleration = math::Epsilon;
}

bool Emitter::OwnerEnabled() const { return Owner == nullptr || Owner->IsEnabled(); }

void Emitter::Update() { Update(GameNow()); }

void Emitter::Update(float now) {
  Particles.erase(std::remove_if(Particles.begin(), Particles.end(),
                                 [now](const Particle& p) { return now - p.BirthTime > p.Life; }),
                  Particles.end());
  const bool wrapped = Loop && Life > 0.0f && now >= EmissionStart + Life;
  if (wrapped) EmissionStart = now - std::fmod(now - EmissionStart, Life);
  if (Emitting && OwnerEnabled()) Emit(now, wrapped);
  LastEmitTime = now;
  Alive = !Particles.empty() || now < EmissionStart + Life;
}

float Emitter::EmittedArea(float from, float to, bool wrapped) const {
  if (!wrapped) return EmitFunc.Integral(from, to);
  // The window reaches back into earlier cycles: the tail of the first, whole cycles between, the
  // head of the current one.
  if (!(to > from)) return 0.0f;
  const float first = std::floor(from);
  const float last = std::floor(to);
  if (first == last) return EmitFunc.Integral(from - first, to - first);
  float area = EmitFunc.Integral(from - first, 1.0f) + EmitFunc.Integral(0.0f, to - last);
  const float whole = last - first - 1.0f;
  if (whole > 0.0f) area += whole * EmitFunc.Integral(0.0f, 1.0f);
  return area;
}

void Emitter::Emit(float now, bool wrapped) {
  if (now < EmissionStart) return;
  // A cycle without length has no rate curve to follow.
  if (!(Life > 0.0f)) return;
  float window = now - LastEmitTime;
  if (window > ParticleLife) {
    // Particles born before that would be dead already; none is born after now, even when the cycle
    // began within that span.
    LastEmitTime = std::max(now - ParticleLife, EmissionStart);
    window = now - LastEmitTime;
  }
  const float area = EmittedArea((LastEmitTime - EmissionStart) / Life, (now - EmissionStart) / Life, wrapped);
  const double due = static_cast<double>(area) * EmitSpeed * Life + EmitAccumulator;
  EmitAccumulator = static_cast<float>(due);
  if (!(due >= 1.0)) return;
  const double whole = std::floor(due);
  EmitAccumulator = std::isfinite(due) ? static_cast<float>(due - whole) : 0.0f;
  const long long room = static_cast<long long>(std::min(MaxParticles, ParticleLimit)) - static_cast<long long>(Particles.size());
  const int count = static_cast<int>(std::min(whole, static_cast<double>(std::max(room, 0LL))));
  if (count < 1) return;
  Particles.reserve(Particles.size() + static_cast<std::size_t>(count));
  const float step = window / static_cast<float>(count);
  for (int k = 0; k < count; ++k) EmitParticle(LastEmitTime + static_cast<float>(k) * step);
}

math::vec3 Emitter::StartPosition() const {
  switch (Form) {
    case 0:
      return Center;
    case 1:
      return Center + Orientation * PercentSymmetric(Size);
    case 2:
    case 3: {
      const float u = PercentSymmetric(1.0f);
      const float w = PercentSymmetric(1.0f);
      const math::vec3 onCircle = math::Normalize(math::TransformNormal(math::vec3(w, 0.0f, u), TurnFromY(Orientation)));
      const float radius = Form == 2 ? Size : PercentSymmetric(Size);
      return onCircle * radius + Center;
    }
    case 4:
    case 5: {
      const float d1 = PercentSymmetric(1.0f);
      const float d2 = PercentSymmetric(1.0f);
      const float d3 = PercentSymmetric(1.0f);
      const math::vec3 onSphere = math::Normalize(math::vec3(d3, d2, d1));
      const float radius = Form == 4 ? Size : PercentSymmetric(Size);
      return onSphere * radius + Center;
    }
    default:
      return math::vec3();
  }
}

math::vec3 Emitter::StartDirection(const math::vec3& position) const {
  if (Type == 1) {
    const float e1 = static_cast<float>(100 - platform::Rand() % 200) * 0.01f;
    const float e2 = static_cast<float>(100 - platform::Rand() % 200) * 0.01f;
    const float e3 = static_cast<float>(100 - platform::Rand() % 200) * 0.01f;
    return {e2, e1, e3};
  }
  // Other modes do not occur in the data: no start velocity.
  if (Type != 0 || IsZeroVector(Direction)) return math::vec3();
  if (EmitSpread == 0.0f && EmitDeviation == 0.0f) return Direction;
  const math::vec3 fromCentre = position - Center;
  if (IsZeroVector(fromCentre)) {
    // From the centre: a cone round the direction.
    const float spread = static_cast<float>(platform::Rand() % 100) * 0.01f * EmitSpread;
    const float a1 = PercentSymmetric(1.0f);
    const float a2 = PercentSymmetric(1.0f);
    const math::vec3 axis(a2, 0.0f, a1);
    math::mat4x4 tilt;
    if (!IsZeroVector(axis)) tilt.RotationAxis(axis, (EmitDeviation + spread) * DegreesToRadians);
    return math::TransformNormal(math::AxisY, tilt * TurnFromY(Direction));
  }
  // Elsewhere: the direction leans towards the particle's side of the form.
  math::vec3 axis;
  const float angle = math::AngleBetween(axis, Direction, fromCentre);
  if (math::IsZero(angle)) return Direction;
  math::mat4x4 lean;
  lean.RotationAxis(axis, (EmitDeviation + PercentOf(EmitSpread)) * DegreesToRadians);
  return math::TransformNormal(Direction, lean);
}

void Emitter::EmitParticle(float birthTime) {
  Particle p;
  if (TextureType != 0) p.FrameIndex = ImageId < 0 ? platform::Rand() % 4 + 1 : (ImageId < INT_MAX ? ImageId + 1 : ImageId);
  p.RotateSpeed = RotateSpeed + math::RandomSymmetric(RotateSpeedSpread);
  p.StartAngle = StartAngle + math::RandomSymmetric(StartAngleSpread);
  p.Life = ParticleLife + math::RandomSymmetric(ParticleLifeSpread);
  const float mass = ParticleMass + math::RandomSymmetric(ParticleMassSpread);
  p.Size = ParticleSize + math::RandomSymmetric(ParticleSizeSpread);
  p.BirthTime = birthTime;
  const float tau = mass / Deceleration;
  p.DecayTime = tau;
  p.Drift = Gravity * (tau * GravityInfluence);
  const math::vec3 start = StartPosition();
  // The direction's draws come before the speed's: two calls in one expression would leave their
  // order, and so the effect, to the compiler.
  const math::vec3 direction = math::Normalize(StartDirection(start));
  const float speed = ParticleSpeed + math::RandomSymmetric(ParticleSpeedSpread);
  math::vec3 velocity = direction * speed;
  if (Owner != nullptr) velocity = math::TransformNormal(velocity, Owner->GetTransform());
  p.Offset = Gravity * (GravityInfluence * tau * tau) - velocity * tau;
  p.Position = Owner != nullptr ? math::Transform(start, Owner->GetTransform()) : start;
  if (RandomDirection && math::RandomUnit() - 0.5f < 0.0f) p.RotateSpeed = -p.RotateSpeed;
  Particles.push_back(p);
}

void Emitter::FillBuffer(ParticleSystemPool& pool) { FillBuffer(pool, GameNow()); }

void Emitter::FillBuffer(ParticleSystemPool& pool, float now) {
  if (!Alive || !Visible || Particles.empty() || !OwnerEnabled()) return;
  const math::color4 white(1.0f, 1.0f, 1.0f, 1.0f);
  const std::size_t total = Particles.size();
  // More particles than a buffer holds go in several batches.
  for (std::size_t first = 0; first < total; first += PartBuffer::MaxParticles) {
    const std::size_t last = std::min(total, first + PartBuffer::MaxParticles);
    PartBuffer& buffer = *pool.BeginBatch(TextureResource, Technique, static_cast<int>(last - first));
    for (std::size_t i = first; i < last; ++i) {
      const Particle& p = Particles[i];
      const float age = now - p.BirthTime;
      const float a = age / p.Life;
      if (!(a >= 0.0f && a <= 1.0f)) continue;
      buffer.AddParticle(p.PositionAt(age), SizeFunc.ValueClamped(a, 1.0f) * p.Size, p.RotateSpeed * age + p.StartAngle,
                         static_cast<float>(p.FrameIndex), PackColor(ColorFunc.ValueClamped(a, white)));
    }
  }
}

void Emitter::LoadTexture() {
  render::TexturePtr loaded;
  if (!Texture.empty()) {
    try {
      // The name comes from the template file: it may not leave the mounts.
      const poly::PolyContext files = poly::PolyContext().Confined();
      if (files->IsInside(poly::PolyPath(Texture), poly::Confinement())) loaded = new render::Texture(Texture, files);
    } catch (const std::exception&) {
      loaded.reset();
    }
    // With a renderer, a texture that did not load has no implementation: it would draw as none.
    if (loaded && render::GetRenderer() != nullptr && !loaded->GetImpl()) loaded.reset();
  }
  TextureResource = loaded ? loaded : ParticleSystemPool::Instance().GetDefaultTexture();
}

std::uint32_t PackColor(const math::color4& color) {
  // A NaN channel fails the first test and packs as 0.
  const auto channel = [](float value) {
    value = value > 0.0f ? value : 0.0f;
    value = value < 1.0f ? value : 1.0f;
    return static_cast<std::uint32_t>(value * 255.0f + 0.5f);
  };
  return channel(color.a) << 24 | channel(color.r) << 16 | channel(color.g) << 8 | channel(color.b);
}

math::color4 UnpackColor(std::uint32_t argb) {
  const auto channel = [argb](int shift) { return static_cast<float>((argb >> shift) & 0xffu) / 255.0f; };
  return {channel(16), channel(8), channel(0), channel(24)};
}

}  // namespace partsys
