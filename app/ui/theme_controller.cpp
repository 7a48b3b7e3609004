/*
 * Builds the light and dark schemes of the fixed seed once, copies the one for the effective
 * brightness into the colour map, and derives the shared tokens from its roles. setMode and
 * setAppearance both end in refresh, which emits changed only when mode or brightness changed.
 */
#include "ui/theme_controller.h"

#include "platform/system_appearance.h"
#include "ui/color/color_scheme.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <string>

namespace quorvel {

namespace {

QString roleName(const char *name)
{
    return QString::fromUtf8(name);
}

struct Schemes {
    QVariantMap light;
    QVariantMap dark;
};

// Both schemes of the fixed seed, generated once per process.
const Schemes &schemes()
{
    static const Schemes s = [] {
        Schemes out;
        for (const auto &r : color::tonalSpotScheme(ThemeController::kSeed, false))
            out.light.insert(roleName(r.name), QColor::fromRgba(r.argb));
        for (const auto &r : color::tonalSpotScheme(ThemeController::kSeed, true))
            out.dark.insert(roleName(r.name), QColor::fromRgba(r.argb));
        return out;
    }();
    return s;
}

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

ThemeController::ThemeController()
{
    refresh();
}

ThemeController &ThemeController::instance()
{
    // Allocated and never deleted, so the singleton lives to process exit; create hands QML this
    // same object with C++ ownership, so the engine never deletes it.
    static ThemeController *t = new ThemeController;
    return *t;
}

ThemeController *ThemeController::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

QColor ThemeController::role(const QString &name) const
{
    // An unknown role name yields an invalid QColor.
    return m_color.value(name).value<QColor>();
}

QColor ThemeController::pageBackground() const
{
    // In light mode the page uses the fixed light page colour rather than a scheme role.
    return m_dark ? role(QStringLiteral("surface")) : QColor::fromRgba(kLightPage);
}

QColor ThemeController::cardFill() const
{
    return role(QStringLiteral("surfaceContainerLowest"));
}

QColor ThemeController::cardOutline() const
{
    return withAlpha(role(QStringLiteral("outlineVariant")), 0.5);
}

QColor ThemeController::fieldFill() const
{
    return withAlpha(role(QStringLiteral("surfaceContainerHighest")), 0.35);
}

void ThemeController::setMode(int mode)
{
    m_wantedMode = mode;
    refresh();
}

QColor ThemeController::focusRing() const
{
    return role(QStringLiteral("primary"));
}

void ThemeController::setAppearance(SystemAppearance *appearance)
{
    // Drops the link to any earlier appearance before taking the new one, which may be null.
    QObject::disconnect(m_appearanceConn);
    m_appearance = appearance;
    if (m_appearance)
        m_appearanceConn = connect(m_appearance, &SystemAppearance::prefersDarkChanged, this, &ThemeController::refresh);
    refresh();
}

void ThemeController::refresh()
{
    const int mode = m_wantedMode;
    // Without an appearance the desktop counts as preferring light: mode 0 is then light, mode 2
    // dark.
    const bool dark = effectiveDark(mode, m_appearance && m_appearance->prefersDark());
    // m_initialised forces the first fill, since the defaults (light, mode 0) would otherwise
    // match and leave the map empty.
    if (m_initialised && dark == m_dark && mode == m_mode)
        return;
    m_initialised = true;
    m_mode = mode;
    m_dark = dark;
    const QVariantMap &scheme = dark ? schemes().dark : schemes().light;
    for (auto it = scheme.cbegin(); it != scheme.cend(); ++it)
        m_color.insert(it.key(), it.value());
    Q_EMIT changed();
}

} // namespace quorvel
