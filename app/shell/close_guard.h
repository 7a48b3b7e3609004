#pragma once
// The moment the learner closes the window. When the last changes cannot
// reach the store (a full disk, a held lock), they are kept aside for the
// next start and the learner is told so before the window goes: the first
// close is held back for as long as the message shows, then the window closes.

#include "platform/preference_store.h"

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>

namespace quorvel {

class CloseGuard final : public QObject {
public:
    // Saves for the end (waiting a little) and says how it went.
    using Save = std::function<ExitSave()>;
    // Shows a transient message for `ms` milliseconds.
    using Show = std::function<void(const QString &text, int ms)>;

    static constexpr int kHoldMs = 4000;

    static QString keptText();
    static QString lostText();

    CloseGuard(QWindow *window, Save save, Show show, int holdMs = kHoldMs);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    Save m_save;
    Show m_show;
    int m_holdMs;
    bool m_told = false;
};

} // namespace quorvel
