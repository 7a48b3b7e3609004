/*
 * The settings screen's view model. follow subscribes to the reminder and recordings services, so
 * their changes trigger a rebuild, and starts their loading. recompute derives the dark-mode flag,
 * the reminder and recordings subtitles, and the version, which it reads only once per view model.
 * The remaining methods act on the session: switching theme, deleting all recordings, clearing the
 * cache and opening the update page.
 */
#include "personal/screens/app_settings_view_model.h"

#include "platform/platform.h"
#include "records/app_state.h"
#include "recordings/audio_pack_service.h"
#include "routes/course_routes.h"
#include "services/reminder_service.h"
#include "ui/navigator.h"
#include "ui/session.h"
#include "ui/transient_messages.h"

namespace quorvel {

// Session::current() may be null; follow then does nothing, and the actions that need a session
// return early.
AppSettingsViewModel::AppSettingsViewModel(QObject *parent) : AppSettingsViewModel(Session::current(), parent) {}

AppSettingsViewModel::AppSettingsViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    follow(session);
    rebuild();
}

void AppSettingsViewModel::follow(Session *s)
{
    if (!s)
        return;
    ReminderService &reminder = s->reminder();
    connect(&reminder, &ReminderService::changed, this, &AppSettingsViewModel::rebuild);
    // The reminder service is loaded only if not yet loaded, while the recordings manifest is
    // loaded each time a view model follows.
    if (!reminder.loaded())
        reminder.load();
    AudioPackService &recordings = s->recordings();
    connect(&recordings, &AudioPackService::changed, this, &AppSettingsViewModel::rebuild);
    recordings.loadManifest();
}

void AppSettingsViewModel::recompute(Session &session)
{
    m_dark = session.app().themeMode() == ThemeMode::Dark;
    const ReminderService &reminder = session.reminder();
    // The time label is shown only when reminders are loaded and enabled; otherwise a fixed
    // description.
    m_reminderSubtitle = reminder.loaded() && reminder.enabled() ? reminder.timeLabel()
                                                                 : QStringLiteral("固定時間提醒打開本週課程");
    m_recordingsSubtitle = QStringLiteral("已下載 ") + QString::number(session.recordings().downloadedCount())
        + QStringLiteral("/97 課 · 可離線收聽");
    // A blank version or no appInfo falls back to kVersionFallback.
    if (!m_versionAsked) {
        m_versionAsked = true;
        const auto &info = session.platform().appInfo;
        const QString v = info ? info->version().trimmed() : QString();
        m_version = v.isEmpty() ? QString::fromLatin1(kVersionFallback) : v;
    }
}

void AppSettingsViewModel::setDarkMode(bool on)
{
    if (AppState *a = app())
        a->setThemeMode(on ? ThemeMode::Dark : ThemeMode::Light);
}

void AppSettingsViewModel::clearRecordings()
{
    if (!session())
        return;
    // deleteAll's count goes into the message; the rebuild refreshes the downloaded count.
    const int n = session()->recordings().deleteAll();
    TransientMessages::instance().show(QStringLiteral("已清理 ") + QString::number(n) + QStringLiteral(" 課錄音"));
    rebuild();
}

void AppSettingsViewModel::clearCache()
{
    // With no AppState nothing is cleared and no message is shown.
    if (AppState *a = app()) {
        a->clearCache();
        TransientMessages::instance().show(QStringLiteral("緩存已清除"));
    }
}

void AppSettingsViewModel::openUpdate()
{
    Navigator::instance().push(UpdateRoute{});
}

} // namespace quorvel
