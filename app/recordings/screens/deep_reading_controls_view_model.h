#pragma once
// The controls row of the deep-reading card: read the lesson's deep-reading
// text aloud, or download and play its recording. All texts and decisions are
// made here; DeepReadingControls.qml places them.

#include "ui/screen_view_model.h"

#include <QString>
#include <vector>

namespace quorvel {

struct LessonA;
struct Slide;
struct TtsStatus;

class DeepReadingControlsViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString seasonId READ seasonId WRITE setSeasonId NOTIFY changed)
    Q_PROPERTY(int week READ week WRITE setWeek NOTIFY changed)
    // "reading", "downloading", "ready", "offer", "playing", "paused" or "plain".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString toggleTip READ toggleTip NOTIFY changed)
    Q_PROPERTY(QString toggleIcon READ toggleIcon NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY changed)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY positionChanged)
    Q_PROPERTY(bool sliderEnabled READ sliderEnabled NOTIFY positionChanged)

public:
    explicit DeepReadingControlsViewModel(QObject *parent = nullptr);
    explicit DeepReadingControlsViewModel(Session *session, QObject *parent = nullptr);

    QString seasonId() const { return m_sid; }
    void setSeasonId(const QString &sid);
    int week() const { return m_week; }
    void setWeek(int week);
    // The key under which the deep-reading text is read aloud.
    QString deepKey() const;

    QString state() const { return m_state; }
    QString text() const { return m_text; }
    QString toggleTip() const { return m_toggleTip; }
    QString toggleIcon() const { return m_toggleIcon; }
    double progress() const { return m_progress; }
    QString downloadText() const { return m_downloadText; }
    double sliderValue() const;
    bool sliderEnabled() const;

    // The deep-reading text as it is read aloud.
    static QString deepText(const LessonA &a, const std::vector<Slide> &slides);

    Q_INVOKABLE void toggleReading();
    Q_INVOKABLE void stopReading();
    Q_INVOKABLE void toggleAudio();
    Q_INVOKABLE void stopAudio();
    Q_INVOKABLE void download();
    Q_INVOKABLE void playAudio();
    Q_INVOKABLE void startReading();
    Q_INVOKABLE void seekTo(double fraction);

Q_SIGNALS:
    void positionChanged();
    // A message for a notice of 5 seconds.
    void notice(const QString &message);

protected:
    void recompute(Session &session) override;

private:
    void attach();
    QString _deepText() const;

    QString m_sid;
    int m_week = 0;
    QString m_state;
    QString m_text;
    QString m_toggleTip;
    QString m_toggleIcon;
    double m_progress = 0;
    QString m_downloadText;
};

} // namespace quorvel
