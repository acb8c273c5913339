#pragma once

class QCoreApplication;

// The program's one option is --toggle (see ToggleCommand). It answers --help and --version the usual way and
// ends, and refuses unknown options, so that a user who tries them is not left with a window
// they did not ask for.
void acceptCommandLine(const QCoreApplication &application);

// Answers --help and --version before any window system is touched, so that both work in a
// terminal without a display. Returns only when neither was asked for.
void answerInformationRequests(int argc, char *argv[]);
