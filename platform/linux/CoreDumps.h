#pragma once

namespace platform {

// Turns core dumps off for this process: one would hold the API key and the session token in
// the clear. Answers whether the limit was set.
bool disableCoreDumps();

}
