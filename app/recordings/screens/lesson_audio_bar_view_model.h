/*
 * Holds the state of a lesson's audio bar for one season and week and exposes it to QML: whether
 * it plays a recording or reads aloud, the texts and icons for each mode, and the actions QML
 * invokes for download, playback, seeking and reading. Most properties share the changed signal.
 * The slider value, its enabled flag and the position and duration texts notify through
 * positionChanged instead, so position updates re-read only those four. Mode, report kind and
 * section id are derived on each read; the other outputs are returned from stored fields.
 */
#pragma once
// The lesson audio bar: the learner's choice between the recorded narration
// and read-aloud for one lesson, and the controls of the chosen one. All
// texts and decisions are made here; LessonAudioBar.qml places them.

#include "ui/screen_view_model.h"

#include <QString>

namespace quorvel {

// Only forward-declared, since onTtsStatus takes it by const reference and the header needs no
// full definition.
struct TtsStatus;

// QML_ELEMENT registers the type with QML; seasonId and week are the only writable properties, and
// every other property is a read-only output.
class LessonAudioBarViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString seasonId READ seasonId WRITE setSeasonId NOTIFY changed)
    Q_PROPERTY(int week READ week WRITE setWeek NOTIFY changed)
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(bool modeChosen READ modeChosen NOTIFY changed)
    Q_PROPERTY(QString reportKind READ reportKind NOTIFY changed)
    Q_PROPERTY(QString sectionId READ sectionId NOTIFY changed)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY changed)
    // Recording mode: "loading", "none", "downloading", "offer" or "ready".
    Q_PROPERTY(QString recordingState READ recordingState NOTIFY changed)
    Q_PROPERTY(QString recordingText READ recordingText NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY changed)
    Q_PROPERTY(QString playText READ playText NOTIFY changed)
    Q_PROPERTY(QString playIcon READ playIcon NOTIFY changed)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY positionChanged)
    Q_PROPERTY(bool sliderEnabled READ sliderEnabled NOTIFY positionChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY positionChanged)
    // Auto mode: "reading", "notice" or "idle".
    Q_PROPERTY(QString autoState READ autoState NOTIFY changed)
    Q_PROPERTY(QString readingButtonText READ readingButtonText NOTIFY changed)
    Q_PROPERTY(QString readingButtonIcon READ readingButtonIcon NOTIFY changed)
    Q_PROPERTY(QString chunkText READ chunkText NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)

public:
    // The parameterless form lets QML create the type itself; the second form is given a Session
    // directly.
    explicit LessonAudioBarViewModel(QObject *parent = nullptr);
    explicit LessonAudioBarViewModel(Session *session, QObject *parent = nullptr);

    QString seasonId() const { return m_sid; }
    void setSeasonId(const QString &sid);
    int week() const { return m_week; }
    void setWeek(int week);
    QString deckKey() const;
    QString readingKey() const;
    QString recordingKey() const;

    // Derived from m_recording alone, so it is only ever "recording" or "auto"; setMode is the
    // writer QML can call.
    QString mode() const { return m_recording ? QStringLiteral("recording") : QStringLiteral("auto"); }
    bool modeChosen() const { return m_modeChosen; }
    // The report kind follows the mode: problems in the recording are reported as pronunciation,
    // those in read-aloud as typo.
    QString reportKind() const { return m_recording ? QStringLiteral("pronunciation") : QStringLiteral("typo"); }
    // Example: week 3 gives "w3", and the initial week 0 gives "w0".
    QString sectionId() const { return QStringLiteral("w") + QString::number(m_week); }
    QString baseUrl() const;
    QString recordingState() const { return m_recordingState; }
    QString recordingText() const { return m_recordingText; }
    double progress() const { return m_progress; }
    QString downloadText() const { return m_downloadText; }
    QString playText() const { return m_playText; }
    QString playIcon() const { return m_playIcon; }
    // These four are computed on each read rather than stored, and they announce changes through
    // positionChanged.
    double sliderValue() const;
    bool sliderEnabled() const;
    QString positionText() const;
    QString durationText() const;
    QString autoState() const { return m_autoState; }
    QString readingButtonText() const { return m_readingButtonText; }
    QString readingButtonIcon() const { return m_readingButtonIcon; }
    QString chunkText() const { return m_chunkText; }
    QString noticeText() const { return m_noticeText; }

    Q_INVOKABLE void setMode(const QString &mode);
    Q_INVOKABLE void download();
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void stopPlayback();
    Q_INVOKABLE void seekTo(double fraction);
    Q_INVOKABLE void pauseResumeReading();
    Q_INVOKABLE void stopReading();
    Q_INVOKABLE void retryReading();
    Q_INVOKABLE void readAloud();
    // Reads the whole lesson aloud under the lesson's reading key: what the
    // lesson screen does when nothing else on it starts the reading.
    Q_INVOKABLE void readLesson();

Q_SIGNALS:
    // Kept separate from changed so frequent position updates refresh only the slider and the time
    // texts.
    void positionChanged();
    // The lesson screen starts reading the lesson aloud (readLesson, or its own).
    void readAloudRequested();

protected:
    void recompute(Session &session) override;

private:
    void attach();
    void restoreMode();
    void resolveDefault();
    void onTtsStatus(const TtsStatus &status);

    QString m_sid;
    int m_week = 0;
    // Chooses between recording mode and auto mode; mode() and reportKind() read it directly.
    bool m_recording = false;
    bool m_modeChosen = false;
    bool m_attached = false;
    QString m_restoredFor;
    QString m_recordingState;
    QString m_recordingText;
    double m_progress = 0;
    QString m_downloadText;
    QString m_playText;
    QString m_playIcon;
    QString m_autoState;
    QString m_readingButtonText;
    QString m_readingButtonIcon;
    QString m_chunkText;
    QString m_noticeText;
};

} // namespace quorvel
