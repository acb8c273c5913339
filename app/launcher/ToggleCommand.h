#pragma once

#include <string>

// `voxtrel --toggle`, the command a desktop's own key binding runs: the shortcut's start/stop
// in the running copy. It is on the user's hot path, so it speaks to the session bus through
// libdbus alone and loads no toolkit.
namespace ToggleCommand {

inline constexpr const char *option = "--toggle";

// Set for the copy the command starts when none runs, so that it starts recording once its key
// is loaded; read and removed by startsRecording().
inline constexpr const char *startRecordingVariable = "VOXTREL_START_RECORDING";

// With --toggle among the arguments and no request for help or the version: asks the running
// copy of `applicationId` to toggle and ends the process, or, with no copy running, replaces
// this process with `program` started with the same arguments without --toggle, marked to begin
// recording. Returns in every other case.
void run(int argc, char *argv[], const std::string &applicationId, const char *program);

// Whether this process is the start a toggle command made; removes the mark so that nothing
// this copy starts inherits it.
bool startsRecording();

}
