#pragma once

#include <chrono>
#include <string>

namespace platform {

// What a message bus does with a client's first words.
enum class BusAnswer {
    answers,   // it answered them, or closed the connection: the bus library finds out at once
    silent,    // it took the connection and said nothing within the limit
    unreachable // no address it could be reached at here (none, not a local socket, refused)
};

// Knocks at the bus at `address` (a D-Bus address text) with the first line a client sends and
// waits at most `limit` for any answer. Blocks the calling thread. The bus library itself waits
// without a limit while it authenticates, whatever time-out its call was given.
BusAnswer knockAtBus(const std::string &address, std::chrono::milliseconds limit);

}
