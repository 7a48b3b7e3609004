#pragma once
// What the learner is told when their changes cannot be saved for a while:
// once when the store keeps failing, once more when it writes again. The
// changes themselves are safe in memory and queued; the message says so.

#include "platform/preference_store.h"

#include <QString>
#include <functional>

namespace quorvel {

class StoreHealthNotice {
public:
    // Shows a transient message for `ms` milliseconds.
    using Show = std::function<void(const QString &text, int ms)>;

    static constexpr int kFailingMs = 10000;  // long enough to be read, it matters
    static constexpr int kRecoveredMs = 4000;

    static QString failingText();
    static QString recoveredText();

    explicit StoreHealthNotice(Show show) : m_show(std::move(show)) {}

    // The store's write-health handler.
    void operator()(WriteHealth health, const QString &detail);

private:
    Show m_show;
    bool m_told = false;  // the learner heard of the trouble and not yet of its end
};

} // namespace quorvel
