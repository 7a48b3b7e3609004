#include "read_aloud/sleep_timer.h"

#include "platform/wait_clock.h"

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {
constexpr qint64 kMinuteMs = 60'000;
}

SleepTimer::SleepTimer(TtsService &tts, Deps deps, QObject *parent) : QObject(parent), m_tts(tts), m_deps(std::move(deps))
{
    connect(&m_tts, &TtsService::statusChanged, this, &SleepTimer::onStatus);
}

SleepTimer::~SleepTimer()
{
    cancelTimers();
}

int SleepTimer::minutesOf(Mode mode)
{
    switch (mode) {
    case Mode::Minutes15:
        return 15;
    case Mode::Minutes30:
        return 30;
    default:
        return 0;
    }
}

void SleepTimer::cancelTimers()
{
    for (quint64 *id : {&m_deadlineTimer, &m_tickTimer, &m_pauseTimer}) {
        if (*id)
            m_deps.clock->cancel(std::exchange(*id, 0));
    }
}

void SleepTimer::set(Mode mode)
{
    cancelTimers();
    m_mode = mode;
    m_key.reset();
    m_section.reset();
    if (const int minutes = minutesOf(mode)) {
        m_deadline = m_deps.nowMs() + minutes * kMinuteMs;
        m_deadlineTimer = m_deps.clock->after(int(minutes * kMinuteMs), [this] {
            m_deadlineTimer = 0;
            pauseNow();
        });
        scheduleTick();
    } else if (mode == Mode::EndOfSection) {
        // The section being read now is the one to finish.
        onStatus(m_tts.status());
    }
    Q_EMIT changed();
}

int SleepTimer::minutesLeft() const
{
    if (!minutesOf(m_mode))
        return 0;
    const qint64 left = std::max<qint64>(0, m_deadline - m_deps.nowMs());
    return int((left + kMinuteMs - 1) / kMinuteMs);
}

// A tick at each whole minute left, so a shown count stays true.
void SleepTimer::scheduleTick()
{
    const qint64 left = m_deadline - m_deps.nowMs();
    const qint64 toNext = left % kMinuteMs == 0 ? kMinuteMs : left % kMinuteMs;
    if (left <= toNext)
        return;  // the deadline itself comes first
    m_tickTimer = m_deps.clock->after(int(toNext), [this] {
        m_tickTimer = 0;
        scheduleTick();
        Q_EMIT changed();
    });
}

void SleepTimer::setSections(const QString &key, std::function<int(int)> sectionOf)
{
    m_sections.insert(key, std::move(sectionOf));
}

int SleepTimer::sectionOf(const QString &key, int index) const
{
    const auto it = m_sections.constFind(key);
    return it != m_sections.cend() && *it ? (*it)(index) : index;
}

void SleepTimer::onStatus(const TtsStatus &status)
{
    if (m_mode != Mode::EndOfSection || m_pauseTimer)
        return;
    if (!status.key || status.index >= status.total) {
        // Nothing being read: the next reading's first section is the one.
        m_key.reset();
        m_section.reset();
        return;
    }
    const int section = sectionOf(*status.key, status.index);
    if (m_key != status.key || !m_section) {
        m_key = status.key;
        m_section = section;
        return;
    }
    if (section == *m_section || status.paused)
        return;
    // The status of a new chunk comes before the service hands it to the
    // engine: pausing on the next turn pauses at that chunk's start.
    m_pauseTimer = m_deps.clock->after(0, [this] {
        m_pauseTimer = 0;
        pauseNow();
    });
}

void SleepTimer::pauseNow()
{
    const TtsStatus status = m_tts.status();
    if (status.key && !status.paused)
        m_tts.pause();
    set(Mode::Off);
}

} // namespace quorvel
