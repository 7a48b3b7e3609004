/*
 * Backs the "我的" screen. recompute reads the stored avatar slot and the profile figures into
 * fields and rebuilds the ten-row avatar list. chooseAvatar writes the preference and rebuilds.
 * logout starts an asynchronous account logout, and m_loggingOut keeps a second one from starting
 * while the first runs.
 */
#include "personal/screens/profile_view_model.h"

#include "personal/logging.h"
#include "routes/personal_routes.h"
#include "personal/study_days.h"
#include "platform/preference_store.h"
#include "records/app_state.h"
#include "services/entitlement.h"
#include "ui/navigator.h"
#include "ui/session.h"
#include "ui/transient_messages.h"

#include <QPointer>
#include <array>

namespace quorvel {

namespace {

// An avatar's disc colour as ARGB and the icon name the UI draws on it.
struct Avatar {
    QRgb disc;
    const char *icon;
};

// The position in this table is the avatar slot; the array type ties the entry count to
// kAvatarCount.
constexpr std::array<Avatar, ProfileViewModel::kAvatarCount> kAvatars{{
    {0xFFC05F3C, "face_retouching_natural"},
    {0xFF31695F, "face_3"},
    {0xFFC29338, "face_6"},
    {0xFF7D5A8C, "self_improvement"},
    {0xFF4A7BA6, "emoji_nature"},
    {0xFFB85B7A, "local_florist"},
    {0xFF5B8C5A, "spa"},
    {0xFFA66A4A, "favorite"},
    {0xFF4A8A9C, "star_rounded"},
    {0xFF8C6B4A, "emoji_emotions"},
}};

} // namespace

ProfileViewModel::ProfileViewModel(QObject *parent) : ProfileViewModel(Session::current(), parent) {}

ProfileViewModel::ProfileViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    rebuild();
}

int ProfileViewModel::avatarSlot(qint64 index)
{
    // The double modulo maps negative values into range: -1 % 10 is -1 in C++, then (-1 + 10) % 10
    // gives 9; 23 gives 3.
    return int(((index % kAvatarCount) + kAvatarCount) % kAvatarCount);
}

QColor ProfileViewModel::avatarColorOf(int slot)
{
    return QColor::fromRgba(kAvatars[size_t(avatarSlot(slot))].disc);
}

QString ProfileViewModel::avatarIconOf(int slot)
{
    return QString::fromLatin1(kAvatars[size_t(avatarSlot(slot))].icon);
}

QString ProfileViewModel::weekLine() const
{
    return QStringLiteral("本週已完成 ") + QString::number(m_weekCount) + QStringLiteral(" 課");
}

void ProfileViewModel::recompute(Session &session)
{
    const AppState &app = session.app();
    // A missing preference reads as 0, and any stored value is wrapped into 0…9.
    m_avatar = avatarSlot(app.prefs().tryGet<qint64>(QString::fromLatin1(kAvatarKey)).value_or(0));
    const ProfileFigures f = profileFigures(app.progress(), app.notes(), QDateTime::fromMSecsSinceEpoch(app.now()));
    m_completed = f.completed;
    m_noteCount = f.notes;
    m_streak = f.streak;
    m_weekCount = f.thisWeek;
    std::vector<AvatarRow> rows;
    // The accessible name counts from 1, so a chosen slot 2 reads "頭像 3（當前）".
    for (int i = 0; i < kAvatarCount; ++i)
        rows.push_back({i, avatarColorOf(i), avatarIconOf(i), i == m_avatar,
                        QStringLiteral("頭像 ") + QString::number(i + 1) + (i == m_avatar ? QStringLiteral("（當前）") : QString())});
    m_avatars.setRows(std::move(rows));
    m_loading = false;
}

void ProfileViewModel::chooseAvatar(int index)
{
    AppState *a = app();
    // Indices that are out of range or unchanged return early, so repeating the current choice
    // writes nothing.
    if (!a || index < 0 || index >= kAvatarCount || index == m_avatar)
        return;
    a->prefs().setInt(QString::fromLatin1(kAvatarKey), index);
    rebuild();
}

void ProfileViewModel::openNotes()
{
    Navigator::instance().push(MyNotesRoute{});
}

void ProfileViewModel::openSettings()
{
    Navigator::instance().push(AppSettingsRoute{});
}

void ProfileViewModel::logout(bool clearAll)
{
    if (!session() || m_loggingOut)
        return;
    // The flag is set and changed emitted before the await starts, so the UI shows loggingOut at
    // once and repeated taps return early.
    m_loggingOut = true;
    Q_EMIT changed();
    _logout(clearAll);
}

QCoro::Task<void> ProfileViewModel::_logout(bool clearAll)
{
    // The QPointer becomes null if this view-model is destroyed while the account logout is
    // awaited.
    QPointer<ProfileViewModel> self(this);
    Session *s = session();
    co_await s->account().logout();
    // The records belong to the session, which outlives the screen.
    if (clearAll) {
        s->app().clearAllLearnerData();
        qCInfo(lcPersonal) << "logout: everything on this device cleared";
    }
    // After destruction, any data clearing has already happened, but no member is touched and no
    // signal is sent.
    if (!self)
        co_return;
    m_loggingOut = false;
    TransientMessages::instance().show(QStringLiteral("已退出登錄"));
    rebuild();
    Q_EMIT loggedOut();
}

} // namespace quorvel
