#pragma once
// The start-up sequence and the state behind the loading / error / root views.

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace quorvel {

class WaitClock;
template <typename T>
class Pending;

class BootstrapState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    // Shown under the error, or in a message once started: where set-aside data went.
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY statusChanged)
    Q_PROPERTY(bool canSetAside READ canSetAside NOTIFY statusChanged)
    Q_PROPERTY(bool loginSlow READ loginSlow NOTIFY statusChanged)
    Q_PROPERTY(QString waitText READ waitText NOTIFY statusChanged)
    Q_PROPERTY(QString waitHint READ waitHint NOTIFY statusChanged)
    Q_PROPERTY(QString retryLabel READ retryLabel CONSTANT)
    Q_PROPERTY(QString setAsideLabel READ setAsideLabel CONSTANT)
    Q_PROPERTY(QString offlineLabel READ offlineLabel CONSTANT)
public:
    enum Status { Loading, Ready, Failed };
    Q_ENUM(Status)
    // What failed decides what the error view offers.
    enum class Failure { None, Store, Other };

    // After this long the loading view says it waits for the login and offers
    // to go on offline.
    static constexpr int kSlowLoginMs = 2000;
    static constexpr int kNoticeMs = 10000;

    explicit BootstrapState(QObject *parent = nullptr);
    ~BootstrapState() override;

    Status status() const { return m_status; }
    Failure failureKind() const { return m_kind; }
    QString failure() const { return m_failure; }
    // "數據加載失敗：" followed by the failure, when failed.
    QString errorText() const;
    QString noticeText() const { return m_notice; }
    // The learner data could not be read: it can be kept aside and the program started afresh.
    bool canSetAside() const;
    bool loginSlow() const { return m_loginSlow; }
    QString waitText() const;
    QString waitHint() const;
    static QString retryLabel();
    static QString setAsideLabel();
    static QString offlineLabel();

    // Tests drive the wait for the login with a manual clock.
    void setClock(std::shared_ptr<WaitClock> clock);

    // Runs the start-up sequence once; called when the view is first shown.
    void start();
    // From the error view: the start-up once more (after the view's handler returned).
    Q_INVOKABLE void retry();
    // From the error view of unreadable learner data: moves the store aside
    // (never deleting it) and starts again.
    Q_INVOKABLE void setAsideAndRestart();
    // From the slow-login view: go on without waiting; the login goes on.
    Q_INVOKABLE void goOffline();

    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    void statusChanged();

private:
    friend struct BootstrapRun;
    void run();
    void restart();
    void finish(Status status, Failure kind, QString failure);
    void setLoginSlow(bool slow);

    Status m_status = Loading;
    Failure m_kind = Failure::None;
    QString m_failure;
    QString m_notice;
    bool m_started = false;
    bool m_loginSlow = false;
    bool m_announceNotice = false;  // tell the learner where their data went once started
    std::shared_ptr<WaitClock> m_clock;
    // Settled when start-up may go past the login: true when it ended, false
    // when the learner chose to go on offline.
    std::shared_ptr<Pending<bool>> m_proceed;
};

} // namespace quorvel
