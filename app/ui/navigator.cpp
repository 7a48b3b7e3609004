/*
 * Keeps a process-wide list of route gadget types with their QML page URLs, and turns a push or
 * replace of a route value into a signal carrying the route's short name, the page URL and the
 * route's properties as arguments. Pops and depth are relayed the same way: the root view acts on
 * the signals and reports its stack depth back through setDepth. A route without a registered page
 * is dropped with a warning.
 */
#include "ui/navigator.h"

#include "ui/logging.h"

#include <QJSEngine>
#include <QMetaProperty>

namespace quorvel {

namespace {

QList<Navigator::Page> &registry()
{
    // Constructed on first call, whatever the order of static initialization.
    static QList<Navigator::Page> pages;
    return pages;
}

} // namespace

Navigator &Navigator::instance()
{
    static Navigator *n = new Navigator;
    return *n;
}

Navigator *Navigator::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QUrl Navigator::moduleUrl(const char *qmlFile)
{
    // Compiled QML files of the module Quorvel.<Name> live under qrc:/Quorvel/<Name>/.
    return QUrl(QStringLiteral("qrc:/Quorvel/") + QString::fromUtf8(qmlFile));
}

void Navigator::addPage(const QMetaObject &route, const char *qmlFile)
{
    const QUrl url = moduleUrl(qmlFile);
    for (Page &p : registry()) {
        // Registering a route again only replaces its URL; its place in the list stays.
        if (p.route == &route) {
            p.url = url;
            return;
        }
    }
    registry().append({&route, url});
}

const QList<Navigator::Page> &Navigator::pages()
{
    return registry();
}

const Navigator::Page *Navigator::pageOf(const QMetaObject &route)
{
    for (const Page &p : registry())
        if (p.route == &route)
            return &p;
    return nullptr;
}

QVariantMap Navigator::arguments(const QMetaObject &route, const void *value)
{
    QVariantMap args;
    for (int i = route.propertyOffset(); i < route.propertyCount(); ++i) {
        const QMetaProperty p = route.property(i);
        args.insert(QString::fromLatin1(p.name()), p.readOnGadget(value));
    }
    return args;
}

QString Navigator::routeName(const QMetaObject &route)
{
    const QString full = QString::fromLatin1(route.className());
    // For quorvel::SeasonRoute the last ':' is at 8, leaving SeasonRoute; a name without ':' gives
    // -1 + 1 = 0, the whole name.
    return full.mid(full.lastIndexOf(QLatin1Char(':')) + 1);
}

void Navigator::request(Kind kind, const QMetaObject &route, const void *value)
{
    const Page *page = pageOf(route);
    if (!page) {
        qCWarning(lcUi) << "no page registered for" << route.className();
        return;
    }
    const QVariantMap args = arguments(route, value);
    if (kind == Push)
        Q_EMIT pushRequested(routeName(route), page->url, args);
    else
        Q_EMIT replaceRequested(routeName(route), page->url, args);
}

void Navigator::pop()
{
    Q_EMIT popRequested();
}

void Navigator::setDepth(int depth)
{
    if (depth == m_depth)
        return;
    m_depth = depth;
    Q_EMIT depthChanged();
}

} // namespace quorvel
