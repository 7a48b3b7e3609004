// The floor for start-up figures: the least a Qt Quick program can do on this
// machine — one window with one line of Chinese text, in the program's font
// and window colour. It reports its resident memory once its first frame is
// on screen, in the same words as the program, and quits.
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QQuickView>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setFont(QFont(QStringLiteral("Noto Sans CJK TC"), 10));
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(QColor(0xF6, 0xF2, 0xEA));
    view.setGeometry(10, 10, 1280, 720);
    view.setSource(QUrl(QStringLiteral("qrc:/floor/floor.qml")));
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS:"))
                    std::fprintf(stderr, "root-frame %s\n", line.simplified().constData());
        }
        QCoreApplication::quit();
    }, Qt::SingleShotConnection);
    view.show();
    return app.exec();
}
