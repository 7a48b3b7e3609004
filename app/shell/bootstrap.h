#pragma once
// The start-up sequence and the state behind the loading / error / root views.

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class BootstrapState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
public:
    enum Status { Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit BootstrapState(QObject *parent = nullptr);
    ~BootstrapState() override;

    Status status() const { return m_status; }
    QString failure() const { return m_failure; }
    // "數據加載失敗：" followed by the failure, when failed.
    QString errorText() const;

    // Runs the start-up sequence once; called when the view is first shown.
    void start();

    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    void statusChanged();

private:
    friend struct BootstrapRun;
    void finish(Status status, QString failure);

    Status m_status = Loading;
    QString m_failure;
    bool m_started = false;
};

} // namespace quorvel
