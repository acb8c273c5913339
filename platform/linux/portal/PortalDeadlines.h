#pragma once

#include <chrono>

namespace platform::portal {

// How long the portal has to answer.
struct PortalDeadlines
{
    std::chrono::milliseconds answer{5000};     // what the portal answers by itself
    std::chrono::milliseconds approval{120000}; // what the desktop may first ask the user about
};

}
