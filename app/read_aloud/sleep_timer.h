#pragma once
// The read-aloud sleep timer: pauses the reading when a section has been read
// to its end, or after 15 or 30 minutes. It only ever pauses, so the learner
// can pick up where the voice stopped; once it has paused, it turns itself off.

#include "read_aloud/tts_service.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class WaitClock;

class SleepTimer : public QObject {
    Q_OBJECT
public:
    enum class Mode { Off, EndOfSection, Minutes15, Minutes30 };

    struct Deps {
        std::shared_ptr<WaitClock> clock;  // the timed modes' deadline
        std::function<qint64()> nowMs;     // monotonic, for the minutes left
    };

    SleepTimer(TtsService &tts, Deps deps, QObject *parent = nullptr);
    ~SleepTimer() override;

    Mode mode() const { return m_mode; }
    // Choosing a timed mode starts its minutes afresh.
    void set(Mode mode);
    // Minutes left in a timed mode, rounded up; 0 in the others.
    int minutesLeft() const;

    // Which section each chunk of the reading under `key` belongs to (chunk
    // index as the service counts it). A reading without one treats every
    // chunk as a section of its own.
    void setSections(const QString &key, std::function<int(int index)> sectionOf);

    static int minutesOf(Mode mode);

Q_SIGNALS:
    // The mode changed, or a minute of a timed mode passed.
    void changed();

private:
    void onStatus(const TtsStatus &status);
    int sectionOf(const QString &key, int index) const;
    void scheduleTick();
    void cancelTimers();
    void pauseNow();

    TtsService &m_tts;
    Deps m_deps;
    Mode m_mode = Mode::Off;
    qint64 m_deadline = 0;
    quint64 m_deadlineTimer = 0;
    quint64 m_tickTimer = 0;
    quint64 m_pauseTimer = 0;
    QHash<QString, std::function<int(int)>> m_sections;
    // The reading and section the end-of-section mode waits to see finished.
    std::optional<QString> m_key;
    std::optional<int> m_section;
};

} // namespace quorvel
