// The desktop host: opens the main window, registers the platform plugins, loads
// the application module from data/app.so and runs the event loop. No
// application logic lives here.

#include "platform/app_entry.h"
#include "host_run.h"
#include "platform/platform_registry.h"
#include "plugin_entries.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickView>
#include <QScreen>

#include <cstdio>
#include <cstring>

#ifdef QUORVEL_HAS_NOTIFICATIONS
extern "C" int quorvel_reminder_notifier_main(int argc, char **argv);
#endif

namespace quorvel::host {

int run(int argc, char *argv[], QStringList arguments, const WindowHooks &hooks)
{
    QGuiApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QGuiApplication::setApplicationName(QStringLiteral("quorvel"));
    QGuiApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION_TEXT));
    QGuiApplication app(argc, argv);

    const QString dataDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));

    quorvel::PlatformRegistrar registrar;
    for (const auto &plugin : quorvel::host::pluginEntries()) {
        plugin.registerFn(&registrar);
        registrar.registered << QString::fromLatin1(plugin.name);
    }

    QQuickView view;
    view.setTitle(QStringLiteral("澄禾 · 双季家庭成长课程"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(QColor(0xF6, 0xF2, 0xEA));
    // Logical units: Qt scales them for the screen's device pixel ratio.
    view.setGeometry(10, 10, 1280, 720);
    // Below this the title bar, the hero button and a sheet's button no longer fit.
    view.setMinimumSize(QSize(360, 480));
    // Whatever the platform put around the view goes before the view does.
    struct Finish {
        const WindowHooks &hooks;
        QQuickView &view;
        ~Finish()
        {
            if (hooks.finish)
                hooks.finish(view);
        }
    } finish{hooks, view};
    if (hooks.prepare && !hooks.prepare(view))
        return 1;

    QLibrary module(QDir(dataDir).filePath(QStringLiteral("app.so")));
    auto entry = reinterpret_cast<QuorvelAppMainFn>(module.resolve("quorvel_app_main"));
    if (!entry) {
        std::fprintf(stderr, "quorvel: cannot load the application module: %s\n",
                     qPrintable(module.errorString()));
        return 1;
    }
    const QByteArray dataDirUtf8 = dataDir.toUtf8();
    QuorvelHostContext context{kQuorvelHostAbi, &view, &registrar, dataDirUtf8.constData(), arguments};
    const int started = entry(&context);
    if (started == kQuorvelAnotherCopyRuns)
        return 0;  // the copy that runs shows its window instead
    if (started != 0)
        return 1;

    // Shown only once the application has drawn its first frame, so the user
    // never sees an empty window.
    if (hooks.show) {
        hooks.show(view);
    } else {
        view.setOpacity(0.0);
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&view] { view.setOpacity(1.0); },
                         Qt::SingleShotConnection);
        view.show();
    }

    return app.exec() == 0 ? 0 : 1;
}

} // namespace quorvel::host

#ifndef Q_OS_WIN
int main(int argc, char *argv[])
{
#ifdef QUORVEL_HAS_NOTIFICATIONS
    // Started by the weekly reminder's timer: post the notification and end,
    // without a window.
    if (argc == 2 && std::strcmp(argv[1], "--remind") == 0)
        return quorvel_reminder_notifier_main(argc, argv);
#endif
    // Arguments after the program path, as UTF-8; handed on and ignored.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return quorvel::host::run(argc, argv, arguments, {});
}
#endif
