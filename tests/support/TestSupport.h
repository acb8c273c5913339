#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

#include <functional>
#include <iosfwd>

// For a test's own main(), before the application object exists: the test display of
// scripts/services/x11.sh (VOXTREL_TEST_DISPLAY) on the xcb platform when there is one, the
// offscreen platform otherwise.
void chooseTestDisplay();

// Runs the event loop until `condition` holds or `timeoutMs` pass; returns the condition.
bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Delivers posted events of this thread, and the events they post in turn, until none are left.
void drainPostedEvents();

// Ends a helper process as a session would: SIGTERM, then SIGKILL if it is not gone within
// `graceMs`. Returns once it has ended.
void stopProcess(QProcess &process, int graceMs = 5000);

// Readable GoogleTest output for Qt strings (found by argument-dependent lookup).
void PrintTo(const QString &text, std::ostream *out);
void PrintTo(const QByteArray &bytes, std::ostream *out);
