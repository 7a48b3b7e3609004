#pragma once
// The follow-along of a lesson's reading: which section is being read, how far
// into its chunk the voice is, and whether the list should scroll to it.
//
// The controller knows the list only through FollowView, so it can be driven
// by a plain list in tests; the lesson page hands it the real one.

#include "read_aloud/reading_plan.h"
#include "read_aloud/tts_service.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class WaitClock;

// The published follow-along state; idle is block -1, line -1, fraction 0.
struct FollowState {
    int block = -1;
    int line = -1;
    double fraction = 0;
    bool operator==(const FollowState &) const = default;
};

struct FollowScrollDecision {
    bool scroll = false;
    double offset = 0;
    bool operator==(const FollowScrollDecision &) const = default;
};

// A section is left alone while its top lies at least 18 % of the viewport
// below the viewport's top and its bottom no lower than 72 %; otherwise its
// top is brought to 30 %, within 0 and the largest offset.
FollowScrollDecision followScrollDecision(double offset, double blockBottom, double blockTop, double maxExtent,
                                          double viewportHeight);

// How far the voice is into a chunk of `chunkLength` code units, 0 to 1; 0
// for a chunk of one unit or before the first word.
double followFraction(int progress, qsizetype chunkLength);

// What identifies a plan: the reading key, then each block's index and the
// total length of its lines. A plan is rebuilt only when this changes.
QString planSignature(const QString &readingKey, const std::vector<SpeechBlock> &blocks);

// What the follow-along needs of the lesson list.
class FollowView {
public:
    virtual ~FollowView();

    struct Geometry {
        double top = 0;             // the block's top, from the viewport's top
        double height = 0;          // the block's height
        double viewportHeight = 0;  // the viewport's height
    };

    // The list exists and can scroll.
    virtual bool attached() const = 0;
    virtual double offset() const = 0;
    virtual double maxExtent() const = 0;
    // None when the anchor or the viewport is not laid out.
    virtual std::optional<Geometry> measure(QObject *anchor) const = 0;
    // Ease-out cubic over `ms`.
    virtual void animateTo(double offset, int ms) = 0;
    virtual void jumpTo(double offset) = 0;
    // Brings a section whose card is not made yet (far outside the list's
    // cache) into the list, so it registers; false when it cannot.
    virtual bool reveal(int block)
    {
        (void)block;
        return false;
    }
};

class ReadingFollow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The lesson screen creates it with its speech plan.")
    Q_PROPERTY(int block READ block NOTIFY stateChanged)
    Q_PROPERTY(int line READ line NOTIFY stateChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY stateChanged)
    // The learner scrolled away from the section being read.
    Q_PROPERTY(bool away READ away NOTIFY stateChanged)
public:
    static constexpr double kMinMovePx = 4;
    static constexpr int kHandScrollPauseMs = 3000;
    static constexpr int kScrollAnimationMs = 320;
    static constexpr int kScrollCheckMs = 500;

    struct Deps {
        std::shared_ptr<WaitClock> clock;     // the delayed check after a scroll
        std::function<qint64()> nowMs;       // monotonic time of hand scrolls
    };

    // Subscribes to the service's status and progress when one is given.
    ReadingFollow(QString readingKey, SpeechPlan plan, TtsService *service, FollowView *view, Deps deps,
                  QObject *parent = nullptr);
    ~ReadingFollow() override;

    const QString &readingKey() const { return m_readingKey; }
    const SpeechPlan &plan() const { return m_plan; }
    FollowState state() const { return m_state; }
    int block() const { return m_state.block; }
    int line() const { return m_state.line; }
    double fraction() const { return m_state.fraction; }
    bool closed() const { return m_closed; }
    bool away() const { return m_away && m_state.block >= 0; }
    // The reading starts at this chunk of the plan ("read from here"): the
    // service's chunk index counts from it.
    void setChunkBase(int base) { m_chunkBase = base; }
    int chunkBase() const { return m_chunkBase; }

    // A section's on-screen anchor; a later registration of the index replaces it.
    Q_INVOKABLE void registerBlock(int index, QObject *anchor);
    // Only the anchor that is registered under the index is removed.
    Q_INVOKABLE void unregisterBlock(int index, QObject *anchor);
    Q_INVOKABLE void onUserScroll();
    // Back to the section being read at once, and following again.
    Q_INVOKABLE void returnToReading();
    // Forgets the focus; publishes idle when a section was focused.
    Q_INVOKABLE void clear();
    // Stops listening and following for good.
    void release();
    // The anchor of the section being read, if it is on screen.
    QObject *anchorOf(int index) const { return m_registry.value(index); }

    void onStatus(const TtsStatus &status);
    void onProgress(int progress);

Q_SIGNALS:
    // Every published state, also one equal to the last.
    void stateChanged();

private:
    void _focusAt(int i);
    bool _scrollTo(int block);
    void _publish(FollowState state);

    QString m_readingKey;
    SpeechPlan m_plan;
    QPointer<TtsService> m_service;
    FollowView *m_view;
    Deps m_deps;
    FollowState m_state;
    TtsStatus m_status;
    int m_progress = 0;
    QHash<int, QPointer<QObject>> m_registry;
    std::optional<qint64> m_lastUserScroll;
    int m_lastBlock = -1;
    int m_lastLine = -1;
    int m_chunkBase = 0;
    bool m_away = false;
    bool m_closed = false;
    quint64 m_check = 0;
};

} // namespace quorvel
