#pragma once
#include <boost/serialization/level.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/tracking.hpp>

#include "Foundation/common/Singleton.h"
#include "Foundation/common/Timer.h"
#include "Foundation/common/ArchiveFwd.h"

namespace managers {

// The game clock: turns game time into simulation ticks of 0.1 s (epochs) and the fraction of a tick.
class TimeManager {
 public:
  static constexpr float TicksPerSecond = 10.0f;
  static constexpr float SecondsPerTick = 0.1f;

  static TimeManager& Instance();

  // Back to the state of a new clock: stopped, tick 0, reading the process clock installed now.
  void Reset();

  common::Timer& Clock() { return timer_; }
  const common::Timer& Clock() const { return timer_; }

  // Puts game time at the start of the given tick.
  void SetTick(int tick);
  void Update();
  // Moves game time on by exactly the given seconds, whatever the real time did.
  void Advance(float seconds);

  int GetTick() const { return tick_; }
  float GetFraction() const { return fraction_; }
  // The last tick the game session has simulated; the simulation's current tick.
  int GetExecutedTick() const { return executedTick_; }
  void SetExecutedTick(int tick) { executedTick_ = tick; }

  // Durations held as ticks are stored in archives as seconds.
  static void SerializeTimeXml(boost::archive::xml_woarchive& archive, const char* name, int ticks);
  static void LoadTimeXml(common::xml_wiarchive& archive, const char* name, int& ticks);
  static void SerializeTimeBinary(boost::archive::binary_oarchive& archive, const char* name, int ticks);
  static void SerializeTimeBinary(boost::archive::binary_oarchive& archive, int ticks);
  static void LoadTimeBinary(common::binary_iarchive& archive, int& ticks);  // For tests.
  static float TicksToSeconds(int ticks);
  // Throws common::failure for a value that gives no tick count (not a number, out of range).
  static int SecondsToTicks(float seconds, const char* name);

  // The record of saved games: "CurrentEpoch". Defined for the binary and the wide XML archives.
  template <class Archive>
  void save(Archive& archive, unsigned version) const;
  template <class Archive>
  void load(Archive& archive, unsigned version);
  BOOST_SERIALIZATION_SPLIT_MEMBER()

 private:
  friend struct Loki::CreateUsingNew<TimeManager>;
  TimeManager();
  TimeManager(const TimeManager&) = delete;
  TimeManager& operator=(const TimeManager&) = delete;

  void TickStep();

  common::Timer timer_;
  int tick_ = 0;
  int executedTick_ = 0;
  float fraction_ = 0.0f;
};

}  // namespace managers

// The clock's record is one int: no class header, no tracking (there is only ever the one clock).
BOOST_CLASS_IMPLEMENTATION(managers::TimeManager, boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(managers::TimeManager, boost::serialization::track_never)
