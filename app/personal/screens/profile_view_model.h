/*
 * Declares the profile screen's view-model, its avatar-picker row and the row model. QML reads
 * every figure through properties notified by the one changed signal. The avatar list stays the
 * same object for the view-model's life and only its rows are replaced, which is why that property
 * is CONSTANT.
 */
#pragma once
// "我的": the chosen avatar, the learning figures, the way to my notes and to
// the settings, and logging out (keeping or clearing what is on the device).

#include "ui/row_list_model.h"
#include "ui/screen_view_model.h"

#include <QColor>
#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// One choice in the avatar picker; recompute builds one for each slot.
struct AvatarRow {
    Q_GADGET
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(QColor discColor MEMBER discColor)
    Q_PROPERTY(QString iconName MEMBER iconName)
    Q_PROPERTY(bool current MEMBER current)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)
public:
    // The slot 0…9 that the picker passes back to chooseAvatar.
    int index = 0;
    QColor discColor;
    QString iconName;
    // True only for the slot held in the preference.
    bool current = false;
    QString accessibleName;
    bool operator==(const AvatarRow &) const = default;
};

// The view-model owns its single instance as m_avatars.
class AvatarListModel : public RowListModel<AvatarRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The profile's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

class ProfileViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(int avatarIndex READ avatarIndex NOTIFY changed)
    Q_PROPERTY(QColor avatarColor READ avatarColor NOTIFY changed)
    Q_PROPERTY(QString avatarIcon READ avatarIcon NOTIFY changed)
    Q_PROPERTY(int completed READ completed NOTIFY changed)
    Q_PROPERTY(int streak READ streak NOTIFY changed)
    Q_PROPERTY(int noteCount READ noteCount NOTIFY changed)
    Q_PROPERTY(int weekCount READ weekCount NOTIFY changed)
    Q_PROPERTY(QString weekLine READ weekLine NOTIFY changed)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY changed)
    Q_PROPERTY(quorvel::AvatarListModel *avatars READ avatars CONSTANT)
public:
    // The preference key that holds the chosen slot as an integer.
    static constexpr const char *kAvatarKey = "qv_avatar_index";
    // Must match the number of entries in the avatar table, which is declared with this size.
    static constexpr int kAvatarCount = 10;

    explicit ProfileViewModel(QObject *parent = nullptr);
    explicit ProfileViewModel(Session *session, QObject *parent = nullptr);

    // Any stored index, negative ones too, maps onto 0…9.
    static int avatarSlot(qint64 index);
    // Both wrap their argument through avatarSlot, so any int picks a table entry.
    static QColor avatarColorOf(int slot);
    static QString avatarIconOf(int slot);

    bool loading() const { return m_loading; }
    int avatarIndex() const { return m_avatar; }
    // Colour and icon are derived from m_avatar on each read rather than stored.
    QColor avatarColor() const { return avatarColorOf(m_avatar); }
    QString avatarIcon() const { return avatarIconOf(m_avatar); }
    int completed() const { return m_completed; }
    int streak() const { return m_streak; }
    int noteCount() const { return m_noteCount; }
    int weekCount() const { return m_weekCount; }
    // A weekCount of 3 gives "本週已完成 3 課".
    QString weekLine() const;
    // True from the moment logout is accepted until its coroutine finishes while this view-model
    // still exists.
    bool loggingOut() const { return m_loggingOut; }
    AvatarListModel *avatars() { return &m_avatars; }

    // The picker closed with this avatar; stored only when it is another one.
    Q_INVOKABLE void chooseAvatar(int index);
    Q_INVOKABLE void openNotes();
    Q_INVOKABLE void openSettings();
    // "保留個人內容" (clearAll false) or "清除全部" (clearAll true).
    Q_INVOKABLE void logout(bool clearAll);

Q_SIGNALS:
    // Emitted after the rebuild at the end of logout, and only if the view-model still exists.
    void loggedOut();

protected:
    void recompute(Session &session) override;

private:
    // The coroutine behind logout; it clears m_loggingOut itself when it ends.
    QCoro::Task<void> _logout(bool clearAll);

    // Starts true and becomes false at the end of recompute.
    bool m_loading = true;
    int m_avatar = 0;
    int m_completed = 0;
    int m_streak = 0;
    int m_noteCount = 0;
    int m_weekCount = 0;
    bool m_loggingOut = false;
    AvatarListModel m_avatars;
};

} // namespace quorvel
