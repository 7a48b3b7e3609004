#pragma once
// FeedbackService: posts a learner's report about the course to the service.
// A report that cannot be delivered is kept in a queue in the preference
// store (the oldest 50) and sent again by the next flush.
//
// Only one flush runs at a time; a second one waits for the first and then
// sends what is still queued. Every change to the queue re-reads it first,
// so reports queued during a flush are neither lost nor sent twice. A report
// is dropped from the queue only when it was delivered or when the service
// refused that report itself (a 4xx other than 401, 408 and 429): an outage
// (5xx, time-out, no network) keeps it for the next flush.

#include "platform/http_client.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class PreferenceStore;

enum class FeedbackKind { Typo, Pronunciation, Content, Other };

struct FeedbackResult {
    bool ok = false;     // delivered
    QString message;     // for the user
};

class FeedbackService : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kPendingKey = "qv_feedback_pending";
    static constexpr const char *kLastSyncKey = "qv_feedback_last_sync";
    static constexpr int kMaxQueued = 50;
    static constexpr int kMinDetail = 4;
    static constexpr int kMaxDetail = 500;

    struct Deps {
        std::function<std::shared_ptr<HttpClient>()> http;
        std::function<PreferenceStore *()> prefs;   // may answer null before start-up opened it
        std::function<qint64()> nowMs;
    };

    explicit FeedbackService(Deps deps, QObject *parent = nullptr);

    // Wire name, chip label and input hint of a kind.
    static QString wireName(FeedbackKind kind);
    static QString chipLabel(FeedbackKind kind);
    static QString inputHint(FeedbackKind kind);
    static QList<FeedbackKind> allKinds();

    // Never throws. The token is sent only when given and not empty.
    QCoro::Task<FeedbackResult> submit(QString baseUrl, QString text, FeedbackKind kind,
                                       std::optional<QString> sectionId = std::nullopt,
                                       std::optional<QString> stageId = std::nullopt,
                                       std::optional<QString> token = std::nullopt);
    // Sends the queued reports, oldest first; answers how many were delivered.
    QCoro::Task<int> flushPending(QString baseUrl, std::optional<QString> token = std::nullopt);
    // Appends a report to the queue unless 50 are queued already. Store
    // failures are swallowed.
    QCoro::Task<void> _queue(FeedbackKind kind, QString text, QString stageId, QString sectionId);

    // The queue as stored, oldest first.
    QStringList pending() const;

    std::chrono::milliseconds requestTimeout{20000};

Q_SIGNALS:
    // A flush has ended; the next waiting one may start.
    void flushFinished();

private:
    enum class Outcome { Delivered, Refused, Kept };

    HttpRequest _request(const QString &baseUrl, const std::optional<QString> &token, QByteArray body) const;
    QCoro::Task<int> _flushEntries(QString baseUrl, std::optional<QString> token);
    QCoro::Task<Outcome> _sendEntry(QString baseUrl, std::optional<QString> token, QString entry);
    void _removeQueued(const QString &entry);

    Deps m_deps;
    bool m_flushing = false;
};

} // namespace quorvel
