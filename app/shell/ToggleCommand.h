#pragma once

#include <QString>

// `voxtrel --toggle`, the command a desktop's own key binding runs: the shortcut's start/stop
// in the running copy. It is on the user's hot path, so it talks to the session bus only and
// touches no window system.
namespace ToggleCommand {

inline constexpr const char *option = "--toggle";

// Set for the copy the command starts when none runs, so that it starts recording once its key
// is loaded; read and removed by startsRecording().
inline constexpr const char *startRecordingVariable = "VOXTREL_START_RECORDING";

// With --toggle among the arguments: asks the running copy of `applicationId` to toggle and ends
// the process, or, with no copy running, becomes a plain start of the program that begins
// recording (the same arguments without --toggle). Returns only without --toggle.
void run(int argc, char *argv[], const QString &applicationId);

// Whether this process is the start a toggle command made; removes the mark so that nothing
// this copy starts inherits it.
bool startsRecording();

}
