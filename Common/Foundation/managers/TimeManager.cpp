/*
 * Keeps a timer and the tick count taken from it in step, and carries durations held in ticks to
 * and from archives as seconds. Update and Advance both move the timer first and then go through
 * TickStep, which rereads the game time. Every loaded duration passes through SecondsToTicks, so a
 * bad number in an archive ends in an exception.
 */
#include "Foundation/managers/TimeManager.h"

#include <cmath>
#include <limits>

#include "Foundation/common/BinaryIArchive.h"
#include <boost/archive/binary_oarchive.hpp>
#include "Foundation/common/XmlWIArchive.h"
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"

namespace managers {

TimeManager& TimeManager::Instance() { return common::Singleton<TimeManager>::Instance(); }

TimeManager::TimeManager() : timer_(false) {}

// Rebuilds the timer with the same argument as the constructor and zeroes the three counters,
// matching their initialisers in the class.
void TimeManager::Reset() {
  timer_ = common::Timer(false);
  tick_ = 0;
  executedTick_ = 0;
  fraction_ = 0.0f;
}

// Timer and tick_ are set together, because TickStep compares one with the other; executedTick_ is
// left as it was.
void TimeManager::SetTick(int tick) {
  timer_.SetTime(static_cast<float>(tick) * SecondsPerTick);
  tick_ = tick;
}

void TimeManager::Update() {
  timer_.Update();
  TickStep();
}

void TimeManager::Advance(float seconds) {
  const bool manual = timer_.IsManual();
  // Manual stepping is forced for this one update only, and the former mode is put back before
  // TickStep, so the caller's choice of mode survives.
  timer_.SetManualStep(true);
  timer_.Step(seconds);
  timer_.Update();
  timer_.SetManualStep(manual);
  TickStep();
}

void TimeManager::TickStep() {
  const float gameSeconds = timer_.GameSeconds();
  fraction_ = (gameSeconds - static_cast<float>(tick_) * SecondsPerTick) * TicksPerSecond;
  // The cast drops the part of a tick: 1.25 s of game time gives tick 12.
  tick_ = static_cast<int>(gameSeconds * TicksPerSecond);
}

float TimeManager::TicksToSeconds(int ticks) { return static_cast<float>(ticks) * SecondsPerTick; }

int TimeManager::SecondsToTicks(float seconds, const char* name) {
  const float ticks = seconds * TicksPerSecond;
  // The bounds are powers of two, exact in float; a value outside them (or NaN) has no int.
  if (!(ticks > -2147483648.0f && ticks < 2147483648.0f)) {
    throw common::failure(COMMON_HERE, L"Time field %s holds %s seconds, which is no tick count") %
        common::NarrowToWide(name) % std::to_wstring(seconds);
  }
  // Truncates towards zero, so 0.25 s gives 2 ticks and -0.25 s gives -2.
  return static_cast<int>(ticks);
}

void TimeManager::SerializeTimeXml(boost::archive::xml_woarchive& archive, const char* name, int ticks) {
  float seconds = TicksToSeconds(ticks);
  archive << boost::serialization::make_nvp(name, seconds);
}

void TimeManager::LoadTimeXml(common::xml_wiarchive& archive, const char* name, int& ticks) {
  float seconds = 0.0f;
  archive >> boost::serialization::make_nvp(name, seconds);
  // Assigned only after the range check, so ticks keeps its old value when the conversion throws.
  ticks = SecondsToTicks(seconds, name);
}

void TimeManager::SerializeTimeBinary(boost::archive::binary_oarchive& archive, const char* /*name*/, int ticks) {
  // The name is dropped, so both overloads write the same single float.
  SerializeTimeBinary(archive, ticks);
}

void TimeManager::SerializeTimeBinary(boost::archive::binary_oarchive& archive, int ticks) {
  float seconds = TicksToSeconds(ticks);
  archive << seconds;
}

void TimeManager::LoadTimeBinary(common::binary_iarchive& archive, int& ticks) {
  float seconds = 0.0f;
  archive >> seconds;
  // No name is stored with the value, so a fixed label stands in for it in the error message.
  ticks = SecondsToTicks(seconds, "binary time field");
}

template <class Archive>
void TimeManager::save(Archive& archive, unsigned /*version*/) const {
  // Only the whole tick is saved: a clock at 1.25 s stores 12 and comes back at 1.2 s.
  int tick = tick_;
  archive << boost::serialization::make_nvp("CurrentEpoch", tick);
}

template <class Archive>
void TimeManager::load(Archive& archive, unsigned /*version*/) {
  int tick = 0;
  archive >> boost::serialization::make_nvp("CurrentEpoch", tick);
  // Going through SetTick moves the timer along with tick_; setting tick_ alone would be undone by
  // the next TickStep.
  SetTick(tick);
}

// The template bodies live in this source file, so other files can link only to these four
// instantiations; another archive type needs its own line here.
template void TimeManager::save(boost::archive::binary_oarchive&, unsigned) const;
template void TimeManager::save(boost::archive::xml_woarchive&, unsigned) const;
template void TimeManager::load(common::binary_iarchive&, unsigned);
template void TimeManager::load(common::xml_wiarchive&, unsigned);

}  // namespace managers
