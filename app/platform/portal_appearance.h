/*
 * Reads the colour-scheme setting once at construction, blocking for at most 300 ms, then follows
 * it through the portal's SettingChanged signal. prefersDark is true only for value 1, and
 * prefersDarkChanged fires only when that answer flips. Without a session bus it stays false and
 * listens to nothing.
 */
#pragma once
// The desktop's light/dark preference, from the freedesktop settings portal.

#include "platform/system_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace quorvel {

// The freedesktop settings portal tells the desktop's colour-scheme preference
// (0 none, 1 dark, 2 light) and announces changes.
class PortalAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    PortalAppearance()
    {
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        auto msg = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
        msg << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
        // A failed or empty reply leaves m_dark false.
        const QDBusMessage reply = bus.call(msg, QDBus::Block, 300);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_dark = unwrap(reply.arguments().first()) == 1;
        bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"),
                    QStringLiteral("/org/freedesktop/portal/desktop"),
                    QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    }
    bool prefersDark() const override { return m_dark; }

private Q_SLOTS:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
    {
        // The signal carries every portal setting; only this one matters.
        if (ns != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return;
        // Value 2 (light) and 0 (no preference) both read as not dark.
        const bool dark = unwrap(value.variant()) == 1;
        if (dark != m_dark) {
            m_dark = dark;
            Q_EMIT prefersDarkChanged();
        }
    }

private:
    // Peels QDBusVariant layers until a plain value remains: variant(variant(1)) gives 1, and a
    // value that is not a number gives 0.
    static uint unwrap(QVariant v)
    {
        // The portal nests the value in one or two variants.
        while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
            v = v.value<QDBusVariant>().variant();
        return v.toUInt();
    }
    bool m_dark = false;
};

} // namespace quorvel
