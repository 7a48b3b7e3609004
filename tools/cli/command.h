#pragma once
// quorvel-cli commands register themselves: each command file defines one
// static CliCommand, and main() dispatches on the first argument.

#include "content/content.h"

#include <QStringList>
#include <QTextStream>
#include <optional>
#include <vector>

namespace quorvel::cli {

using CommandFn = int (*)(const QStringList &args, QTextStream &out, QTextStream &err);

struct CliCommand {
    CliCommand(const char *name, const char *usage, CommandFn run);
    const char *name;
    const char *usage;
    CommandFn run;
};

const std::vector<const CliCommand *> &commands();

// Value after "--name" in args, or def; removes both from args.
QString takeOption(QStringList &args, const QString &name, const QString &def = {});
bool takeFlag(QStringList &args, const QString &name);

// The shipped course beside the program: the default of every "--assets".
QString defaultAssets();
// The course in `dir`; when it does not load, says why on `err` (as the
// program's start-up says it) and gives none.
// A strict load is the authoring check's: see loadLibrary().
std::optional<Library> loadCourse(const QString &dir, QTextStream &err, bool strict = false);

} // namespace quorvel::cli
