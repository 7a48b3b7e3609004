#pragma once
// The home screen's weekly rhythm card: the practice action under way, or how
// this calendar week has gone so far.

#include "ui/screen_view_model.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class WeeklyPracticeViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen's view-model owns it.")
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString weekStartText READ weekStartText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor CONSTANT)
public:
    enum class State {
        Practice,  // an action is under way
        Fresh,     // nothing recorded this week
        Recorded,  // recorded this week, no action under way
    };

    // The home screen's view-model rebuilds it with its own figures.
    explicit WeeklyPracticeViewModel(Session *session, QObject *parent = nullptr);

    State state() const { return m_state; }
    QString icon() const { return m_icon; }
    QString weekStartText() const { return m_weekStartText; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QString buttonText() const { return m_buttonText; }
    double progress() const { return m_progress; }
    QColor accentColor() const;

    // The button: the check-in sheet of the action under way, else the last
    // lesson, else the first season.
    Q_INVOKABLE void activate();

Q_SIGNALS:
    void sheetRequested(const QString &seasonId, int week);

protected:
    // Everything from the records and the store's clock.
    void recompute(Session &session) override;

private:
    State m_state = State::Fresh;
    QString m_icon;
    QString m_weekStartText;
    QString m_title;
    QString m_subtitle;
    QString m_buttonText;
    double m_progress = 0.0;
};

} // namespace quorvel
