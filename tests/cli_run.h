#pragma once
// Runs quorvel-cli as an author or support person runs it: one command with
// its arguments, optionally fed on standard input; the exit code (-1 when it
// crashed) and both outputs.

#include <QProcess>
#include <QStringList>

namespace quorvel::clitest {

struct CliRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

inline CliRun runCli(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral(QUORVEL_BIN_DIR "/quorvel-cli"), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace quorvel::clitest
