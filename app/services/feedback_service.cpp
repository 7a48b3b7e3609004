/*
 * Sends learners' feedback reports to the server and keeps undelivered ones as a queue of JSON
 * strings under a preference key. submit checks the length and posts the report. When the report
 * is delivered, submit first drains the queue; otherwise it queues the report and returns a
 * message saying it was saved locally. flushPending lets one flush run at a time and removes each
 * queued report once the server accepts or refuses it, keeping the rest. The static helpers give
 * each kind's wire name, chip label and input hint.
 */
#include "services/feedback_service.h"

#include "platform/preference_store.h"
#include "services/logging.h"
#include "platform/bounded_json.h"

#include <QCoroSignal>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace quorvel {

namespace {

const QString kTooShort = QStringLiteral("請寫得再具體一點（至少 4 個字）");
const QString kNoServer = QStringLiteral("當前未連接服務器，已存到本地，聯網後會自動提交");
const QString kLoginExpired = QStringLiteral("登錄狀態過期，已存到本地，重新進入 App 後會自動提交");
const QString kNetwork = QStringLiteral("網絡異常，已存到本地，聯網後會自動提交");

std::string utf8(const QString &s)
{
    return s.toStdString();
}

bool delivered(int status)
{
    // Only 200 and 201 count as accepted; other 2xx statuses are treated as undelivered.
    return status == 200 || status == 201;
}

// The service refused this report itself: sending it again cannot help.
// Not so for an expired login (401), a slow request (408) or a busy
// service (429), nor for anything that is not a 4xx.
bool refused(int status)
{
    // For example, 400 and 413 drop a report, while 401, 429, 500 and 0 keep it.
    return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429;
}

} // namespace

FeedbackService::FeedbackService(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {}

QList<FeedbackKind> FeedbackService::allKinds()
{
    return {FeedbackKind::Typo, FeedbackKind::Pronunciation, FeedbackKind::Content, FeedbackKind::Other};
}

QString FeedbackService::wireName(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::Typo: return QStringLiteral("typo");
    case FeedbackKind::Pronunciation: return QStringLiteral("pronunciation");
    case FeedbackKind::Content: return QStringLiteral("content");
    // Other, and any value outside the listed cases, falls through to the fallback after the
    // switch; chipLabel and inputHint do the same.
    case FeedbackKind::Other: break;
    }
    return QStringLiteral("other");
}

QString FeedbackService::chipLabel(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::Typo: return QStringLiteral("錯別字");
    case FeedbackKind::Pronunciation: return QStringLiteral("讀音讀錯");
    case FeedbackKind::Content: return QStringLiteral("內容有誤");
    case FeedbackKind::Other: break;
    }
    return QStringLiteral("其他建議");
}

QString FeedbackService::inputHint(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::Typo: return QStringLiteral("比如：第 1 課「妥帖」寫成了「妥貼」");
    case FeedbackKind::Pronunciation: return QStringLiteral("比如：朗讀把「重了」讀成了「chóng」");
    case FeedbackKind::Content: return QStringLiteral("比如：這一課的例子講錯了");
    case FeedbackKind::Other: break;
    }
    return QStringLiteral("寫下你的建議…");
}

QStringList FeedbackService::pending() const
{
    // The preference accessor may be empty or may return null; either gives an empty queue.
    PreferenceStore *prefs = m_deps.prefs ? m_deps.prefs() : nullptr;
    if (!prefs)
        return {};
    // Anything else under the key cannot be a queue: it counts as empty.
    return prefs->tryGet<QStringList>(QString::fromLatin1(kPendingKey)).value_or(QStringList());
}

HttpRequest FeedbackService::_request(const QString &baseUrl, const std::optional<QString> &token,
                                      QByteArray body) const
{
    HttpRequest req;
    req.method = "POST";
    req.url = QUrl(baseUrl + QStringLiteral("/api/v1/feedback"));
    req.headers = {{"Content-Type", "application/json"}};
    // An absent or empty token sends no Authorization header.
    if (token && !token->isEmpty())
        req.headers.append({"Authorization", QByteArrayLiteral("Bearer ") + token->toUtf8()});
    req.body = std::move(body);
    req.timeout = requestTimeout;
    return req;
}

QCoro::Task<FeedbackResult> FeedbackService::submit(QString baseUrl, QString text, FeedbackKind kind,
                                                    std::optional<QString> sectionId,
                                                    std::optional<QString> stageId, std::optional<QString> token)
{
    const QString detail = text.trimmed();
    // Measured after trimming, in UTF-16 units, so surrounding whitespace does not count; a report
    // refused here is not queued.
    if (detail.size() < kMinDetail)
        co_return FeedbackResult{false, kTooShort};
    const QString stage = stageId.value_or(QString());
    const QString section = sectionId.value_or(QString());
    if (baseUrl.isEmpty()) {
        co_await _queue(kind, detail, stage, section);
        co_return FeedbackResult{false, kNoServer};
    }

    try {
        // Same fields as a queued entry without ts; quote is always empty.
        nlohmann::ordered_json body = {{"kind", utf8(wireName(kind))},
                                       {"detail", utf8(detail)},
                                       {"stageId", utf8(stage)},
                                       {"sectionId", utf8(section)},
                                       {"quote", ""}};
        // Locals, not temporaries, across the wait (GCC 12 destroys those twice).
        const auto http = m_deps.http();
        HttpRequest req = _request(baseUrl, token, QByteArray::fromStdString(body.dump()));
        const HttpResponse res = co_await http->send(std::move(req));

        if (delivered(res.status)) {
            // Older queued reports are sent with the same address and token before the answer is
            // returned, waiting behind any flush already running.
            co_await flushPending(baseUrl, token);
            const auto answer = readBoundedJson<nlohmann::json>(res.body).value_or(nlohmann::json(nullptr));
            if (answer.is_object()) {
                co_return FeedbackResult{true, kind == FeedbackKind::Pronunciation
                                                   ? QStringLiteral("已提交，讀音反饋最寶貴！")
                                                   : QStringLiteral("已提交，謝謝！")};
            }
            // A 200 or 201 without a JSON object body leaves this branch and reaches the queue
            // below with the network message.
            qCInfo(lcFeedback) << "feedback answered" << res.status << "without a JSON object; queued";
        } else if (res.status == 401) {
            co_await _queue(kind, detail, stage, section);
            co_return FeedbackResult{false, kLoginExpired};
        } else if (res.status != 0) {
            co_await _queue(kind, detail, stage, section);
            co_return FeedbackResult{false, QStringLiteral("服務器暫時沒響應（%1），已存到本地稍後補交").arg(res.status)};
        } else {
            qCInfo(lcFeedback) << "feedback not delivered:" << res.error;
        }
    } catch (const std::exception &e) {
        qCWarning(lcFeedback) << "feedback error:" << e.what();
    }
    // Reached on a transport failure (status 0), an unusable success body or a caught exception.
    co_await _queue(kind, detail, stage, section);
    co_return FeedbackResult{false, kNetwork};
}

QCoro::Task<void> FeedbackService::_queue(FeedbackKind kind, QString text, QString stageId, QString sectionId)
{
    try {
        PreferenceStore *prefs = m_deps.prefs ? m_deps.prefs() : nullptr;
        if (!prefs) {
            qCWarning(lcFeedback) << "no preference store: report not queued";
            co_return;
        }
        QStringList queue = pending();
        if (queue.size() >= kMaxQueued) {
            // The oldest 50 stay; the newest report is not kept.
            qCInfo(lcFeedback) << "feedback queue full; report not queued";
            co_return;
        }
        nlohmann::ordered_json entry = {{"kind", utf8(wireName(kind))},
                                        {"detail", utf8(text.trimmed())},
                                        {"stageId", utf8(stageId)},
                                        {"sectionId", utf8(sectionId)},
                                        {"quote", ""},
                                        {"ts", m_deps.nowMs()}};
        queue << QString::fromStdString(entry.dump());
        // The list is rewritten whole with the entry appended, so the queue stays oldest first.
        prefs->setStringList(QString::fromLatin1(kPendingKey), queue);
    } catch (const std::exception &e) {
        qCWarning(lcFeedback) << "feedback not queued:" << e.what();
    }
}

QCoro::Task<int> FeedbackService::flushPending(QString baseUrl, std::optional<QString> token)
{
    // A loop, not one wait: several waiters wake on the same signal and only the first to resume
    // takes the flag.
    while (m_flushing)
        co_await qCoro(this, &FeedbackService::flushFinished);
    m_flushing = true;
    int count = 0;
    try {
        count = co_await _flushEntries(baseUrl, token);
    } catch (const std::exception &e) {
        qCWarning(lcFeedback) << "feedback flush failed:" << e.what();
        count = 0;
    }
    // Reset and signalled even after a caught failure, so waiting flushes wake.
    m_flushing = false;
    Q_EMIT flushFinished();
    co_return count;
}

QCoro::Task<int> FeedbackService::_flushEntries(QString baseUrl, std::optional<QString> token)
{
    // Works on a snapshot, so reports queued during the flush wait for the next one.
    const QStringList snapshot = pending();
    if (snapshot.isEmpty())
        co_return 0;
    int count = 0;
    for (const QString &entry : snapshot) {
        const Outcome outcome = co_await _sendEntry(baseUrl, token, entry);
        // Kept covers unparseable entries, an empty or invalid base URL and retryable statuses;
        // those stay queued.
        if (outcome == Outcome::Kept)
            continue;
        if (outcome == Outcome::Delivered)
            ++count;
        // Written at once, so a kill during a long flush re-sends at most the
        // report in flight.
        _removeQueued(entry);
    }
    // The last sync time is stored only when a report was delivered; refusals alone leave it
    // unchanged.
    if (count > 0) {
        if (PreferenceStore *prefs = m_deps.prefs())
            prefs->setInt(QString::fromLatin1(kLastSyncKey), m_deps.nowMs());
    }
    co_return count;
}

QCoro::Task<FeedbackService::Outcome> FeedbackService::_sendEntry(QString baseUrl, std::optional<QString> token,
                                                                  QString entry)
{
    const std::string text = entry.toStdString();
    const auto stored = readBoundedJson<nlohmann::ordered_json>(text).value_or(nlohmann::ordered_json(nullptr));
    if (!stored.is_object())
        co_return Outcome::Kept;
    const QUrl url(baseUrl + QStringLiteral("/api/v1/feedback"));
    if (baseUrl.isEmpty() || !url.isValid())
        co_return Outcome::Kept;

    // Kind and detail as stored; the rest as stored or empty. "ts" stays home.
    auto member = [&stored](const char *name, nlohmann::ordered_json absent) {
        const auto it = stored.find(name);
        // A missing or null member takes the default: null for kind and detail, empty strings for
        // the rest.
        return it == stored.end() || it->is_null() ? absent : *it;
    };
    nlohmann::ordered_json body;
    body["kind"] = member("kind", nullptr);
    body["detail"] = member("detail", nullptr);
    body["stageId"] = member("stageId", "");
    body["sectionId"] = member("sectionId", "");
    body["quote"] = member("quote", "");

    const auto http = m_deps.http();
    HttpRequest req = _request(baseUrl, token, QByteArray::fromStdString(body.dump()));
    const HttpResponse res = co_await http->send(std::move(req));
    if (delivered(res.status))
        co_return Outcome::Delivered;
    // Refused tells the caller to drop the entry; 0, 401, 408, 429 and 5xx stay queued.
    if (refused(res.status)) {
        qCInfo(lcFeedback) << "queued report refused with" << res.status << "; dropped";
        co_return Outcome::Refused;
    }
    co_return Outcome::Kept;
}

void FeedbackService::_removeQueued(const QString &entry)
{
    PreferenceStore *prefs = m_deps.prefs ? m_deps.prefs() : nullptr;
    if (!prefs)
        return;
    QStringList queue = pending();
    // removeOne drops only the first equal string, so identical entries need one removal each;
    // nothing is written when the entry is already gone.
    if (queue.removeOne(entry))
        prefs->setStringList(QString::fromLatin1(kPendingKey), queue);
}

} // namespace quorvel
