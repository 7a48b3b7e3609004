#pragma once
// "設置": the theme, read-aloud, the weekly reminder, the downloaded lesson
// recordings, feedback, the search cache, updates and the version.

#include "ui/screen_view_model.h"

#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppSettingsViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool darkMode READ darkMode NOTIFY changed)
    Q_PROPERTY(QString reminderSubtitle READ reminderSubtitle NOTIFY changed)
    Q_PROPERTY(QString recordingsSubtitle READ recordingsSubtitle NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
public:
    // Shown while the platform has not told the version yet, and when asking it failed.
    static constexpr const char *kVersionUnknown = "1.11.0";
    static constexpr const char *kVersionFallback = "1.12.1";

    explicit AppSettingsViewModel(QObject *parent = nullptr);
    explicit AppSettingsViewModel(Session *session, QObject *parent = nullptr);

    bool darkMode() const { return m_dark; }
    QString reminderSubtitle() const { return m_reminderSubtitle; }
    QString recordingsSubtitle() const { return m_recordingsSubtitle; }
    QString versionText() const { return QStringLiteral("v") + m_version; }

    Q_INVOKABLE void setDarkMode(bool on);
    // "清理": every downloaded recording goes, without asking.
    Q_INVOKABLE void clearRecordings();
    // "清除緩存": the course search cache.
    Q_INVOKABLE void clearCache();
    Q_INVOKABLE void openUpdate();

protected:
    void recompute(Session &session) override;

private:
    void follow(Session *session);

    bool m_dark = false;
    QString m_reminderSubtitle;
    QString m_recordingsSubtitle;
    QString m_version = QString::fromLatin1(kVersionUnknown);
    bool m_versionAsked = false;
};

} // namespace quorvel
