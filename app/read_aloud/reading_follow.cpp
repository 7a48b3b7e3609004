/*
 * Keeps the reading view in step with speech. Status and progress signals from the service map the
 * spoken chunk through the plan to a block and line, publish a FollowState for the highlight, and
 * scroll when the block leaves a band of the viewport. A hand scroll sets away and suspends
 * scrolling for kHandScrollPauseMs while the highlight keeps moving; returnToReading resumes it.
 * The view registers anchors for its blocks. Scrolls are animated, and a WaitClock check finishes
 * one that did not move with a jump. release, also run by the destructor, disconnects and drops
 * the view and anchors; later calls do nothing.
 */
#include "read_aloud/reading_follow.h"

#include "platform/wait_clock.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
// A block is left alone while its top is at or below 18% of the viewport height and its bottom at
// or above 72%; a scroll puts its top at 30%.
constexpr double kBandTop = 0.18;
constexpr double kBandBottom = 0.72;
constexpr double kTarget = 0.3;
} // namespace

// Example: viewport 1000, offset 500, block top 100 (above 180). The target is 500 + 100 - 300 =
// 300, clamped to [0, maxExtent]. A zero, negative or NaN height never scrolls.
FollowScrollDecision followScrollDecision(double offset, double blockBottom, double blockTop, double maxExtent,
                                          double viewportHeight)
{
    if (!(viewportHeight > 0))
        return {false, offset};
    if (blockTop < kBandTop * viewportHeight || blockBottom > kBandBottom * viewportHeight) {
        double target = offset + blockTop - kTarget * viewportHeight;
        target = std::max(target, 0.0);
        target = std::min(target, std::max(maxExtent, 0.0));
        return {true, target};
    }
    return {false, offset};
}

// The share of the chunk already spoken: progress 15 of 60 gives 0.25. Chunks under 2 units and
// progress below 1 give 0.
double followFraction(int progress, qsizetype chunkLength)
{
    if (chunkLength < 2 || progress < 1)
        return 0;
    return std::clamp(double(progress) / double(chunkLength), 0.0, 1.0);
}

QString planSignature(const QString &readingKey, const std::vector<SpeechBlock> &blocks)
{
    QString sig = readingKey;
    for (const SpeechBlock &b : blocks) {
        qsizetype total = 0;
        for (const QString &line : b.lines)
            total += line.size();
        sig += QLatin1Char('|') + QString::number(b.index) + QLatin1Char(':') + QString::number(total);
    }
    return sig;
}

FollowView::~FollowView() = default;

ReadingFollow::ReadingFollow(QString readingKey, SpeechPlan plan, TtsService *service, FollowView *view, Deps deps,
                             QObject *parent)
    : QObject(parent), m_readingKey(std::move(readingKey)), m_plan(std::move(plan)), m_service(service), m_view(view),
      m_deps(std::move(deps))
{
    if (service) {
        m_progress = service->progress();
        connect(service, &TtsService::statusChanged, this, &ReadingFollow::onStatus);
        connect(service, &TtsService::progressChanged, this, &ReadingFollow::onProgress);
    }
}

ReadingFollow::~ReadingFollow()
{
    release();
}

void ReadingFollow::registerBlock(int index, QObject *anchor)
{
    // Ignored after release, so a late registration cannot refill the registry.
    if (m_closed || !anchor)
        return;
    m_registry.insert(index, anchor);
}

void ReadingFollow::unregisterBlock(int index, QObject *anchor)
{
    // Removes only the same anchor, so an old anchor leaving after a new one took the index keeps
    // the new one.
    const auto it = m_registry.constFind(index);
    if (it != m_registry.constEnd() && it.value() == anchor)
        m_registry.remove(index);
}

void ReadingFollow::onUserScroll()
{
    if (m_deps.nowMs)
        m_lastUserScroll = m_deps.nowMs();
    // Away is set only while a block is in focus, and stateChanged is emitted once per change.
    if (!m_away && m_state.block >= 0) {
        m_away = true;
        Q_EMIT stateChanged();
    }
}

void ReadingFollow::returnToReading()
{
    // The pause is cleared first, so _scrollTo is not refused by it.
    m_lastUserScroll.reset();
    const bool wasAway = away();
    m_away = false;
    if (m_lastBlock >= 0)
        _scrollTo(m_lastBlock);
    if (wasAway)
        Q_EMIT stateChanged();
}

void ReadingFollow::clear()
{
    // Nothing is emitted when there was no focus to clear.
    const bool focused = m_lastBlock != -1 || m_state != FollowState{};
    m_lastBlock = m_lastLine = -1;
    m_away = false;
    if (focused)
        _publish(FollowState{});
}

void ReadingFollow::release()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_service)
        disconnect(m_service, nullptr, this, nullptr);
    if (m_check && m_deps.clock)
        m_deps.clock->cancel(m_check);
    m_registry.clear();
    m_view = nullptr;
}

void ReadingFollow::onStatus(const TtsStatus &status)
{
    if (m_closed)
        return;
    m_status = status;
    // A status for another reading drops the highlight.
    if (status.key != m_readingKey) {
        clear();
        return;
    }
    if (!status.paused)
        _focusAt(status.index + m_chunkBase);
    else if (m_lastBlock != -1)
        _publish(m_state);  // the highlight stays during a pause
}

void ReadingFollow::onProgress(int progress)
{
    if (m_closed)
        return;
    m_progress = progress;
    if (m_status.key == m_readingKey && !m_status.paused)
        _focusAt(m_status.index + m_chunkBase);
}

void ReadingFollow::_focusAt(int i)
{
    // Indexes outside the plan are ignored.
    if (i < 0 || i >= m_plan.length())
        return;
    const int block = m_plan.blockOf.at(i);
    const int line = m_plan.lineOf.at(i);
    const double fraction = followFraction(m_progress, m_plan.chunks.at(i).size());
    // A new line within the same section counts as a change too.
    const bool changed = block != m_lastBlock || line != m_lastLine;
    m_lastBlock = block;
    m_lastLine = line;
    // Following again by itself: the way back is no longer needed.
    if (changed && _scrollTo(block))
        m_away = false;
    _publish({block, line, fraction});
}

// True when the block is in place or a scroll began. False when the pause, a missing view, anchor
// or geometry stops it, so _focusAt keeps away set.
bool ReadingFollow::_scrollTo(int block)
{
    // A hand scroll pauses the following for 3 seconds; the highlight keeps moving.
    if (m_lastUserScroll && m_deps.nowMs && m_deps.nowMs() - *m_lastUserScroll < kHandScrollPauseMs)
        return false;
    if (!m_view || !m_view->attached())
        return false;
    QObject *anchor = m_registry.value(block);
    // reveal may create the block, whose anchor then arrives through registerBlock, so the
    // registry is read again.
    if (!anchor && m_view->reveal(block))
        anchor = m_registry.value(block);
    if (!anchor)
        return false;
    const auto geo = m_view->measure(anchor);
    if (!geo)
        return false;
    const double offset = m_view->offset();
    const FollowScrollDecision d =
        followScrollDecision(offset, geo->top + geo->height, geo->top, m_view->maxExtent(), geo->viewportHeight);
    // A move shorter than kMinMovePx counts as in place.
    if (!d.scroll || std::abs(d.offset - offset) < kMinMovePx)
        return true;
    const double start = offset;
    const double target = d.offset;
    m_view->animateTo(target, kScrollAnimationMs);
    if (!m_deps.clock)
        return true;
    if (m_check)
        m_deps.clock->cancel(m_check);
    // An animation that did not move the list (a list still settling its
    // layout, a window not being drawn) is completed by a jump.
    m_check = m_deps.clock->after(kScrollCheckMs, [self = QPointer<ReadingFollow>(this), block, start, target] {
        // The QPointer covers an object destroyed before the timer fires.
        if (!self || self->m_closed)
            return;
        self->m_check = 0;
        FollowView *view = self->m_view;
        // Skipped when focus has moved on to another block.
        if (!view || !view->attached() || self->m_lastBlock != block)
            return;
        // A move of at least kMinMovePx means the animation worked.
        if (std::abs(view->offset() - start) >= kMinMovePx)
            return;
        if (std::abs(target - start) > kMinMovePx)
            view->jumpTo(target);
    });
    return true;
}

void ReadingFollow::_publish(FollowState state)
{
    m_state = state;
    Q_EMIT stateChanged();
}

} // namespace quorvel
