#pragma once

#include <chrono>

namespace platform {

// A bus that takes connections and never answers would hold the toolkit's and the program's first
// call to it for the bus library's time-out, 25 seconds per step, before any window shows. Before
// anything opens the buses, each of the session and the system bus that stays silent for
// `limit` is switched off for this process, which then starts without its services and says so
// on stderr. Answers whether the session bus was switched off.
bool switchOffSilentBuses(std::chrono::milliseconds limit);

}
