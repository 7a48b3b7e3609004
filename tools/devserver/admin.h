#pragma once
// The command line: serving, and the administration of the data (classes,
// update offer, feedback, fault rules, settings, demo, manifest).

namespace quorvel::devserver {

int runCommandLine(int argc, char **argv);

} // namespace quorvel::devserver
