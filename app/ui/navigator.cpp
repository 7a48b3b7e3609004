#include "ui/navigator.h"

#include <QJSEngine>

namespace quorvel {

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

void Navigator::push(const QString &page, const QVariantMap &args)
{
    Q_EMIT pushRequested(page, args);
}

void Navigator::replace(const QString &page, const QVariantMap &args)
{
    Q_EMIT replaceRequested(page, args);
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
