#pragma once
// The clock of every sound timing: repeat locks, start delays, music fades. It is the process clock
// (timeGetTime), unless a listening run installs the clock of its mixed audio, so that what the mix
// holds keeps the timing the game asked for however fast the frames come.
#include <cstdint>

#include "Platform/Clock/Clock.h"

namespace sound {

// Milliseconds of the installed sound clock, else of the process clock; wraps like timeGetTime.
std::uint32_t SoundMilliseconds();

// Installs a clock (null: the process clock again). The caller keeps it alive while it is installed
// and installs it while no sound thread runs.
void SetSoundClock(const platform::ClockSource* clock);

}  // namespace sound
