#include "win32/win32_host.h"

#include "win32/win32_platform.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QQuickView>
#include <QWindow>

#include <memory>

namespace quorvel::host::win32 {

namespace {

// The frame around the view and the Qt window that stands for it.
struct Frame {
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QWindow> foreign;
    QQuickView *view = nullptr;

    // Takes the view out of the frame, so that neither Windows (destroying the
    // frame's children) nor Qt (deleting the frame's QWindow children) ends it.
    void releaseView()
    {
        if (view == nullptr)
            return;
        view->hide();
        view->setParent(nullptr);
        view = nullptr;
    }
};

} // namespace

WindowHooks frameHooks()
{
    auto frame = std::make_shared<Frame>();
    WindowHooks hooks;
    hooks.prepare = [frame](QQuickView &view) {
        // The frame's events reach the Frame that owns it, so they hold a plain pointer.
        Frame *const f = frame.get();
        MainWindow::Events events;
        events.onCreate = [f, &view](MainWindow &window) {
            // The view becomes a child of the frame and fills its client area.
            f->foreign.reset(QWindow::fromWinId(reinterpret_cast<WId>(window.handle())));
            if (!f->foreign)
                return false;
            view.setParent(f->foreign.get());
            f->view = &view;
            window.setContent(reinterpret_cast<HWND>(view.winId()));
            return true;
        };
        // Qt rebuilds its font database when the application font is set again.
        events.onFontsChanged = [] { QGuiApplication::setFont(QGuiApplication::font()); };
        // The user closed the window: the engine ends with the event loop (exit code 0).
        events.onDestroy = [f] {
            f->releaseView();
            QCoreApplication::quit();
        };
        frame->window = std::make_unique<MainWindow>(std::move(events));
        frame->window->setMinimumSize(SIZE{view.minimumWidth(), view.minimumHeight()});
        const QRect geometry = view.geometry();
        if (!frame->window->create(view.title().toStdWString(), POINT{geometry.x(), geometry.y()},
                                   SIZE{geometry.width(), geometry.height()}))
            return false;
        frame->window->setQuitOnClose(true);
        return true;
    };
    hooks.show = [frame](QQuickView &view) {
        // The frame is shown hidden from the screen so the view can draw; it
        // appears when the first frame is there.
        frame->window->showCloaked();
        view.show();
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [frame] {
            if (frame->window)
                frame->window->reveal();
        },
                         Qt::SingleShotConnection);
    };
    hooks.finish = [frame](QQuickView &) {
        frame->releaseView();
        frame->window.reset();
        frame->foreign.reset();
    };
    return hooks;
}

} // namespace quorvel::host::win32
