#pragma once
// The base of every screen's and card's view-model. It holds the session,
// recomputes everything through rebuild() after each change of the learner's
// records, and tells the view with changed(). A derived class computes all its
// texts and decisions in rebuild() and calls it once at the end of its own
// constructor.

#include <QMetaObject>
#include <QObject>

namespace quorvel {

class AppState;
class Session;

class ScreenViewModel : public QObject {
    Q_OBJECT
public:
    // The running program's session (a view-model made by a QML page).
    explicit ScreenViewModel(QObject *parent = nullptr);
    // A given session, or none (then the screen shows nothing and does nothing).
    explicit ScreenViewModel(Session *session, QObject *parent = nullptr);
    // A card's view-model that its screen's view-model rebuilds, rather than
    // following the records itself.
    struct RebuiltByOwner {};
    ScreenViewModel(Session *session, RebuiltByOwner, QObject *parent = nullptr);
    ~ScreenViewModel() override;

    // Recomputes what the screen shows; also called when it is shown again.
    Q_INVOKABLE void rebuild();

Q_SIGNALS:
    void changed();

protected:
    Session *session() const { return m_session; }
    // The learner's records; null without a session.
    AppState *app() const;
    // Fills the view-model from the session; only called with one.
    virtual void recompute(Session &session) = 0;

private:
    Session *m_session;
    QMetaObject::Connection m_recordsChanged;
};

} // namespace quorvel
