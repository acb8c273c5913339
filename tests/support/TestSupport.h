#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <iosfwd>

// Runs the event loop until `condition` holds or `timeoutMs` pass; returns the condition.
bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Readable GoogleTest output for Qt strings (found by argument-dependent lookup).
void PrintTo(const QString &text, std::ostream *out);
void PrintTo(const QByteArray &bytes, std::ostream *out);
