#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

// Runs the event loop until `condition` holds or `timeoutMs` pass; returns the condition.
bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Delivers posted events of this thread, and the events they post in turn, until none are left.
void drainPostedEvents();
