#pragma once
// The one navigation stack. A page is reached through its route: a Q_GADGET
// whose properties are the page's arguments, registered once with the page's
// QML file by the feature folder that owns it. Screens ask for a route value;
// the root view owns the stack and follows these requests.
//
//   struct SeasonRoute { Q_GADGET  Q_PROPERTY(QString seasonId MEMBER seasonId) public: QString seasonId; };
//   Navigator::registerPage<SeasonRoute>("Course/qml/SeasonPage.qml");
//   Navigator::instance().push(SeasonRoute{id});
// The page declares `required property string seasonId`.

#include <QList>
#include <QObject>
#include <QUrl>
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
    struct Page {
        const QMetaObject *route;
        QUrl url;
    };

    static Navigator &instance();
    static Navigator *create(QQmlEngine *, QJSEngine *);

    // qmlFile: the page's path inside the QML modules: the module's name after
    // "Quorvel." and the file's path in its folder ("Course/qml/SeasonPage.qml").
    template <typename Route>
    static void registerPage(const char *qmlFile)
    {
        addPage(Route::staticMetaObject, qmlFile);
    }
    // The address of a compiled QML file of one of the modules (as above).
    static QUrl moduleUrl(const char *qmlFile);
    // Every registered page, in the order of registration.
    static const QList<Page> &pages();
    static const Page *pageOf(const QMetaObject &route);
    // The page's arguments: every property of the route by its name.
    static QVariantMap arguments(const QMetaObject &route, const void *value);
    // The route's name: its class name without the namespace.
    static QString routeName(const QMetaObject &route);

    template <typename Route>
    void push(const Route &route)
    {
        request(Push, Route::staticMetaObject, &route);
    }
    template <typename Route>
    void replace(const Route &route)
    {
        request(Replace, Route::staticMetaObject, &route);
    }
    Q_INVOKABLE void pop();

    int depth() const { return m_depth; }
    // Called by the root view when its stack changed.
    Q_INVOKABLE void setDepth(int depth);

Q_SIGNALS:
    void pushRequested(const QString &route, const QUrl &page, const QVariantMap &args);
    void replaceRequested(const QString &route, const QUrl &page, const QVariantMap &args);
    void popRequested();
    void depthChanged();

private:
    enum Kind { Push, Replace };
    Navigator() = default;
    static void addPage(const QMetaObject &route, const char *qmlFile);
    void request(Kind kind, const QMetaObject &route, const void *value);
    int m_depth = 0;
};

} // namespace quorvel
