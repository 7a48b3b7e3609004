// quorvel-cli: the course authoring tool.

#include "command.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <cstdio>

namespace quorvel::cli {

namespace {
// The registry is a function-local static so it is built on first use. Each command's static
// CliCommand pushes into it during static initialisation, and the order of that initialisation
// across files is unspecified.
std::vector<const CliCommand *> &registry()
{
    static std::vector<const CliCommand *> r;
    return r;
}
} // namespace

CliCommand::CliCommand(const char *n, const char *u, CommandFn r) : name(n), usage(u), run(r)
{
    // Each CliCommand registers its own address, in whatever order static initialisation runs,
    // which is why main() sorts the list before using it.
    registry().push_back(this);
}

const std::vector<const CliCommand *> &commands()
{
    return registry();
}

QString takeOption(QStringList &args, const QString &name, const QString &def)
{
    const qsizetype i = args.indexOf(name);
    // An absent option, or one given last with no value after it, yields def and leaves args
    // unchanged. A trailing "--assets" therefore stays in args for the caller to notice.
    if (i < 0 || i + 1 >= args.size())
        return def;
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

QString defaultAssets()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets"));
}

std::optional<Library> loadCourse(const QString &dir, QTextStream &err, bool strict)
{
    try {
        return loadLibrary(*makeDirAssets(dir), strict);
    } catch (const std::exception &e) {
        err << "數據加載失敗：" << QString::fromUtf8(e.what()) << "\n";
        return std::nullopt;
    }
}

bool takeFlag(QStringList &args, const QString &name)
{
    // removeAll drops every copy, so a flag given twice still counts once and leaves nothing
    // behind in args.
    return args.removeAll(name) > 0;
}

} // namespace quorvel::cli

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    // This takes a copy, so sorting by name for dispatch and for the usage list leaves the shared
    // registry order as it was.
    auto cmds = quorvel::cli::commands();
    std::sort(cmds.begin(), cmds.end(), [](auto *a, auto *b) { return qstrcmp(a->name, b->name) < 0; });
    // With no arguments, or an unknown command name, control falls through to the usage listing
    // and exit code 2.
    if (!args.isEmpty()) {
        const QString name = args.takeFirst();
        for (const auto *c : cmds)
            if (name == QLatin1String(c->name))
                return c->run(args, out, err);
        err << "quorvel-cli: unknown command " << name << "\n";
    }
    err << "usage: quorvel-cli COMMAND ...\n";
    for (const auto *c : cmds)
        err << "  quorvel-cli " << c->usage << "\n";
    return 2;
}
