#pragma once
// The theme the views bind to: the colour scheme generated from the seed for the
// effective brightness, and the few design tokens the screens share. Follows the
// learner's theme mode at once, and the desktop's preference in "system" mode.

#include <QColor>
#include <QObject>
#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quorvel {

class AppState;
class SystemAppearance;

class ThemeController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(int mode READ mode NOTIFY changed)
    Q_PROPERTY(QQmlPropertyMap *color READ color CONSTANT)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(QColor cardFill READ cardFill NOTIFY changed)
    Q_PROPERTY(QColor cardOutline READ cardOutline NOTIFY changed)
    Q_PROPERTY(QColor fieldFill READ fieldFill NOTIFY changed)
    Q_PROPERTY(QColor seed READ seed CONSTANT)
    Q_PROPERTY(int cardRadius READ cardRadius CONSTANT)
    Q_PROPERTY(int fieldRadius READ fieldRadius CONSTANT)
public:
    static constexpr quint32 kSeed = 0xFFC05F3C;
    static constexpr quint32 kLightPage = 0xFFF6F2EA;

    static ThemeController &instance();
    static ThemeController *create(QQmlEngine *, QJSEngine *);

    bool dark() const { return m_dark; }
    int mode() const { return m_mode; }
    QQmlPropertyMap *color() { return &m_color; }
    QColor pageBackground() const;
    QColor cardFill() const;
    QColor cardOutline() const;
    QColor fieldFill() const;
    QColor seed() const { return QColor::fromRgba(kSeed); }
    int cardRadius() const { return 16; }
    int fieldRadius() const { return 14; }

    QColor role(const QString &name) const;

    // Follows the learner's records (theme mode) from now on; none: bootstrap.
    void attach(AppState *state);
    void setAppearance(SystemAppearance *appearance);

    // The effective brightness: dark for "dark", light for "light", the desktop's
    // preference for "system".
    static bool effectiveDark(int mode, bool systemPrefersDark) { return mode == 2 || (mode == 0 && systemPrefersDark); }

Q_SIGNALS:
    void changed();

private:
    ThemeController();
    void refresh();

    QQmlPropertyMap m_color;
    AppState *m_state = nullptr;
    SystemAppearance *m_appearance = nullptr;
    QMetaObject::Connection m_stateConn;
    QMetaObject::Connection m_appearanceConn;
    bool m_dark = false;
    int m_mode = 0;
    bool m_initialised = false;
};

} // namespace quorvel
