#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <ostream>

// Lets GoogleTest show texts in its failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Runs the event loop until `condition` holds or `timeoutMs` pass; returns the condition.
bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
