#pragma once
// The one navigation stack. Screens ask for a page by name with its arguments;
// the root view owns the stack and follows these requests.

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quorvel {

class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
public:
    static Navigator &instance();
    static Navigator *create(QQmlEngine *, QJSEngine *);

    // page: a QML page of this module by file name ("SeasonPage").
    Q_INVOKABLE void push(const QString &page, const QVariantMap &args = {});
    Q_INVOKABLE void replace(const QString &page, const QVariantMap &args = {});
    Q_INVOKABLE void pop();

    int depth() const { return m_depth; }
    // Called by the root view when its stack changed.
    Q_INVOKABLE void setDepth(int depth);

Q_SIGNALS:
    void pushRequested(const QString &page, const QVariantMap &args);
    void replaceRequested(const QString &page, const QVariantMap &args);
    void popRequested();
    void depthChanged();

private:
    Navigator() = default;
    int m_depth = 0;
};

} // namespace quorvel
