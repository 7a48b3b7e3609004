#pragma once
// The weekly reminder's sheet: the switch with its subtitle, the weekday
// chips and the time row while it is on, or the line that says this system
// cannot remind.

#include "ui/screen_view_model.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class ReminderSheetViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool supported READ supported NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(QString switchSubtitle READ switchSubtitle NOTIFY changed)
    Q_PROPERTY(QStringList dayNames READ dayNames CONSTANT)
    Q_PROPERTY(int day READ day NOTIFY changed)
    Q_PROPERTY(int hour READ hour NOTIFY changed)
    Q_PROPERTY(int minute READ minute NOTIFY changed)
    Q_PROPERTY(QString timeLabel READ timeLabel NOTIFY changed)
public:
    explicit ReminderSheetViewModel(QObject *parent = nullptr);
    explicit ReminderSheetViewModel(Session *session, QObject *parent = nullptr);

    // The sheet opens: the stored choice is read.
    Q_INVOKABLE void open();
    Q_INVOKABLE void setEnabled(bool on);
    Q_INVOKABLE void chooseDay(int day);
    // A time chosen in the picker.
    Q_INVOKABLE void chooseTime(int hour, int minute);

    bool loaded() const { return m_loaded; }
    bool supported() const { return m_supported; }
    bool enabled() const { return m_enabled; }
    QString switchSubtitle() const { return m_enabled ? m_timeLabel : QStringLiteral("關閉中"); }
    QStringList dayNames() const;
    int day() const { return m_day; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    QString timeLabel() const { return m_timeLabel; }

protected:
    void recompute(Session &session) override;

private:
    bool m_loaded = false;
    bool m_supported = true;
    bool m_enabled = false;
    int m_day = 0;
    int m_hour = 20;
    int m_minute = 0;
    QString m_timeLabel;
};

} // namespace quorvel
