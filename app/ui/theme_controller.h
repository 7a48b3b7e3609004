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

class SystemAppearance;

// The named text sizes of the screens, in logical pixels.
struct TypeScale {
    Q_GADGET
    QML_VALUE_TYPE(typeScale)
    Q_PROPERTY(int headline MEMBER headline CONSTANT)
    Q_PROPERTY(int pageTitle MEMBER pageTitle CONSTANT)
    Q_PROPERTY(int glyph MEMBER glyph CONSTANT)
    Q_PROPERTY(int sheetTitle MEMBER sheetTitle CONSTANT)
    Q_PROPERTY(int title MEMBER title CONSTANT)
    Q_PROPERTY(int bodyLarge MEMBER bodyLarge CONSTANT)
    Q_PROPERTY(int body MEMBER body CONSTANT)
    Q_PROPERTY(int bodySmall MEMBER bodySmall CONSTANT)
    Q_PROPERTY(int label MEMBER label CONSTANT)
    Q_PROPERTY(int caption MEMBER caption CONSTANT)
public:
    int headline = 22;   // hero and card headings
    int pageTitle = 20;  // title bars
    int glyph = 18;      // chevrons and other text glyphs
    int sheetTitle = 17;
    int title = 16;      // card titles, button icons
    int bodyLarge = 15;
    int body = 14;       // running text, buttons, fields
    int bodySmall = 13;  // secondary lines, chips
    int label = 12;      // labels, section tags
    int caption = 11;    // small print
};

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
    Q_PROPERTY(quorvel::TypeScale type READ type CONSTANT)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY changed)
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
    TypeScale type() const { return {}; }
    // The outline of the control that has keyboard focus.
    QColor focusRing() const;

    QColor role(const QString &name) const;

    // The learner's theme mode: 0 system, 1 light, 2 dark.
    void setMode(int mode);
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
    SystemAppearance *m_appearance = nullptr;
    int m_wantedMode = 0;
    QMetaObject::Connection m_appearanceConn;
    bool m_dark = false;
    int m_mode = 0;
    bool m_initialised = false;
};

} // namespace quorvel
