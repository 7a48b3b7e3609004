#pragma once
// The desktop session ends a program with a signal: SIGTERM when the user
// logs out or the system shuts down, SIGHUP when the terminal or session
// goes, SIGINT for Ctrl+C. Each is taken as a normal quit: the event loop
// stops, so every handler of the end (the note being typed saved, the store
// flushed) runs before the process ends.

namespace quorvel {

// Installs the handlers once (later calls do nothing). Needs the application
// object; the quit happens on its thread.
void quitOnTerminationSignals();

} // namespace quorvel
