/*
 * Filters the window's close events. On the first close whose exit save is not Saved, it cancels
 * the close, shows why for the hold time and then closes the window itself; closes that save fine,
 * and every close after the message, pass through.
 */
#include "shell/close_guard.h"
#include "shell/logging.h"

#include <QEvent>
#include <QTimer>

namespace quorvel {

QString CloseGuard::keptText()
{
    return QStringLiteral("部分更改暫時無法寫入，已另行保存，將在下次啟動時保存");
}

QString CloseGuard::lostText()
{
    return QStringLiteral("部分更改未能保存：資料夾無法寫入");
}

CloseGuard::CloseGuard(QWindow *window, Save save, Show show, int holdMs)
    : QObject(window), m_window(window), m_save(std::move(save)), m_show(std::move(show)), m_holdMs(holdMs)
{
    window->installEventFilter(this);
}

bool CloseGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::Close || m_told)
        return false;
    ExitSave saved = ExitSave::Saved;
    try {
        // A missing save function counts as Saved, and one that throws counts as Lost.
        saved = m_save ? m_save() : ExitSave::Saved;
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "saving at close failed:" << e.what();
        saved = ExitSave::Lost;
    }
    if (saved == ExitSave::Saved)
        return false;
    // Held open once, long enough to read why; the next close goes through.
    m_told = true;
    m_show(saved == ExitSave::Kept ? keptText() : lostText(), m_holdMs);
    event->ignore();
    // The QPointer skips a window destroyed during the hold, and m_told lets this second close
    // through.
    QTimer::singleShot(m_holdMs, this, [window = m_window] {
        if (window)
            window->close();
    });
    return true;
}

} // namespace quorvel
