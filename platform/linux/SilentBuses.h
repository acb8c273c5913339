#pragma once

#include <QByteArray>

#include <chrono>

namespace platform {

// What a message bus does with a client's first words.
enum class BusAnswer {
    answers,   // it answered them, or closed the connection: the bus library finds out at once
    silent,    // it took the connection and said nothing within the limit
    unreachable // no address it could be reached at here (none, not a local socket, refused)
};

// Knocks at the bus at `address` (a D-Bus address text) with the first line a client sends and
// waits at most `limit` for any answer. Blocks the calling thread.
BusAnswer knockAtBus(const QByteArray &address, std::chrono::milliseconds limit);

// A bus that takes connections and never answers would hold the toolkit's and the program's first
// call to it for the bus library's time-out, 25 seconds per step, before any window shows. Before
// anything opens the buses, each of the session and the system bus that stays silent for
// `limit` is switched off for this process, which then starts without its services and says so
// on stderr. Answers whether the session bus was switched off.
bool switchOffSilentBuses(std::chrono::milliseconds limit);

}
