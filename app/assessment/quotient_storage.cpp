/*
 * Keeps one in-progress assessment and a list of completed ones in a PreferenceStore, as JSON text
 * under fixed keys plus one key per completed record. Saving scores the answers against the
 * built-in bank and stamps an id and a time from an injectable clock. Completing files the record,
 * moves its id to the front of the completed list and clears the current one. Reads go through a
 * bounded JSON reader and are checked against the bank, so a record the bank cannot show is set
 * aside or reported as unreadable instead of being displayed. Writers log each failure and rethrow
 * it; readers log and return nothing.
 */
#include "assessment/quotient_storage.h"

#include "assessment/logging.h"
#include "platform/bounded_json.h"
#include "platform/preference_store.h"

#include <QSet>

#include <chrono>

namespace quorvel {

using Json = nlohmann::ordered_json;

namespace {

const QString kCurrent = QString::fromLatin1(QuotientStorage::kCurrentKey);
const QString kCompleted = QString::fromLatin1(QuotientStorage::kCompletedKey);

// Each completed record lives under the prefix followed by its id.
QString recordKey(const QString &id)
{
    return QString::fromLatin1(QuotientStorage::kRecordPrefix) + id;
}

// Compact dump; the UTF-8 result is decoded back into a QString for the store.
QString jsonText(const Json &j)
{
    const std::string s = j.dump();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Stored text goes through the bounded reader: a value nested or sized past
// its limits is an unreadable record, never a crash later on.
Json parseJson(const QString &text)
{
    JsonParseFailure failure{};
    auto json = readBoundedJson<Json>(text.toUtf8(), &failure);
    if (!json)
        throw QuotientFormatError("not readable JSON: " + failure.describe());
    return std::move(*json);
}

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The stored list of completed ids; absent gives an empty list. Anything but a
// JSON array of strings throws, so nothing gets written over it.
QStringList readCompleted(const PreferenceStore &prefs)
{
    const auto text = prefs.getString(kCompleted);
    if (!text)
        return {};
    Json j;
    try {
        j = parseJson(*text);
    } catch (const QuotientFormatError &e) {
        throw QuotientStorageError("\"quotient_completed\" is not JSON: " + std::string(e.what()));
    }
    if (!j.is_array())
        throw QuotientStorageError("\"quotient_completed\" is not a JSON array");
    QStringList ids;
    for (const Json &v : j) {
        if (!v.is_string())
            throw QuotientStorageError("\"quotient_completed\" holds a value that is not a string");
        const auto &s = v.get_ref<const std::string &>();
        ids << QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    return ids;
}

// Errors nlohmann raises while reading are turned into QuotientFormatError, so callers handle a
// single kind of error.
QuotientAssessment readRecord(const QString &text)
{
    try {
        return QuotientAssessment::fromJson(parseJson(text));
    } catch (const Json::exception &e) {
        throw QuotientFormatError(e.what());
    }
}

} // namespace

QuotientStorage::QuotientStorage(Deps deps) : m_deps(std::move(deps)) {}

// The store is fetched through the dependency on each call. A missing callable or a null result
// throws, so every store access below can throw.
PreferenceStore &QuotientStorage::_prefs() const
{
    PreferenceStore *p = m_deps.prefs ? m_deps.prefs() : nullptr;
    if (!p)
        throw QuotientStorageError("偏好存儲未打開");
    return *p;
}

// A test can inject the clock through deps. Otherwise the system clock gives microseconds since
// the epoch.
qint64 QuotientStorage::_nowMicros() const
{
    if (m_deps.nowMicros)
        return m_deps.nowMicros();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString QuotientStorage::_generateAssessmentId(const QString &ageGroup, const QString &version) const
{
    const qint64 us = _nowMicros();
    // Whole milliseconds, rounded down also before 1970.
    const qint64 ms = us / 1000 - ((us % 1000) < 0 ? 1 : 0);
    // Two saves within the same millisecond with the same age group and version get the same id.
    return ageGroup + QLatin1Char('_') + version + QLatin1Char('_') + QString::number(ms);
}

QCoro::Task<void> QuotientStorage::saveCurrentAssessment(QString ageGroup, QString version, QuotientAnswers answers,
                                                         std::optional<QString> childName,
                                                         std::optional<QString> notes)
{
    try {
        QuotientAssessment a;
        a.id = _generateAssessmentId(ageGroup, version);
        a.ageGroup = ageGroup;
        a.version = version;
        // Scores are computed before answers is moved into the record. Swapping these two lines
        // would score an empty map.
        a.scores = QuotientAssessment::calculateScores(ageGroup, answers, QuotientQuestions::allQuestions());
        a.answers = std::move(answers);
        a.completedAt = LocalDateTime::fromEpochMicros(_nowMicros());
        a.childName = std::move(childName);
        a.notes = std::move(notes);
        // The record is serialised before the store is touched, so a failure while building it
        // writes nothing.
        const QString text = jsonText(a.toJson());
        _prefs().setString(kCurrent, text);
    } catch (const std::exception &e) {
        qCWarning(lcQuotient).noquote() << QStringLiteral("保存當前測評數據失敗: ") + errorText(e);
        throw;
    }
    // Exceptions rethrown above reach whoever awaits this task.
    co_return;
}

QCoro::Task<std::optional<QuotientAssessment>> QuotientStorage::getCurrentAssessment()
{
    try {
        PreferenceStore &prefs = _prefs();
        const auto text = prefs.getString(kCurrent);
        if (!text)
            co_return std::nullopt;
        // A record that fails to parse is only logged below and stays stored; only a bank mismatch
        // moves it.
        QuotientAssessment record = readRecord(*text);
        if (const auto problem = mismatchWithBank(record, QuotientQuestions::allQuestions())) {
            // A record the bank cannot show (an age group it does not have,
            // answers to questions it does not ask) would open an empty or
            // wrong card. Its text is kept under a key of its own, and the
            // screen says so once.
            const QString aside = QStringLiteral("quotient_current_aside_%1").arg(_nowMicros() / 1000);
            // The copy is written before the current key is removed, so a failing write leaves the
            // original where it was.
            prefs.setString(aside, *text);
            prefs.remove(kCurrent);
            // Held until takeSetAsideNotice hands it out.
            m_setAsideNotice = QStringLiteral("未完成的測評記錄與題庫不符，已另存為 %1，請重新開始測評").arg(aside);
            qCWarning(lcQuotient).noquote() << QStringLiteral("獲取當前測評數據失敗: ") + *problem + QStringLiteral("; set aside as ")
                                                   + aside;
            co_return std::nullopt;
        }
        co_return record;
    } catch (const std::exception &e) {
        qCWarning(lcQuotient).noquote() << QStringLiteral("獲取當前測評數據失敗: ") + errorText(e);
    }
    co_return std::nullopt;
}

QCoro::Task<void> QuotientStorage::completeAssessment(QuotientAssessment assessment)
{
    try {
        PreferenceStore &prefs = _prefs();
        // Read first, so a damaged list throws here before anything is written.
        QStringList ids = readCompleted(prefs);
        const QString record = jsonText(assessment.toJson());
        // The same record filed twice (a repeated submission) keeps one entry.
        ids.removeAll(assessment.id);
        ids.prepend(assessment.id);
        // Newest first; ids beyond kCompletedLimit fall off the end of the list.
        if (ids.size() > kCompletedLimit)
            ids.resize(kCompletedLimit);
        Json list = Json::array();
        for (const QString &id : ids)
            list.push_back(id.toStdString());
        // The list is written before the record, and the current slot is cleared only after both
        // writes succeed.
        prefs.setString(kCompleted, jsonText(list));
        prefs.setString(recordKey(assessment.id), record);
        co_await clearCurrentAssessment();
    } catch (const std::exception &e) {
        qCWarning(lcQuotient).noquote() << QStringLiteral("完成測評保存失敗: ") + errorText(e);
        throw;
    }
}

QCoro::Task<void> QuotientStorage::clearCurrentAssessment()
{
    try {
        _prefs().remove(kCurrent);
    } catch (const std::exception &e) {
        qCWarning(lcQuotient).noquote() << QStringLiteral("清除當前測評數據失敗: ") + errorText(e);
        throw;
    }
    co_return;
}

QCoro::Task<QString> QuotientStorage::exportAssessmentResult(QuotientAssessment assessment)
{
    try {
        // buildReport throws when an answer's option lies outside its question's options; that is
        // logged and passed on.
        co_return buildReport(assessment);
    } catch (const std::exception &e) {
        qCWarning(lcQuotient).noquote() << QStringLiteral("導出測評結果失敗: ") + errorText(e);
        throw;
    }
}

QStringList QuotientStorage::completedIds() const
{
    try {
        // A missing store or a damaged list gives an empty list instead of an error.
        return readCompleted(_prefs());
    } catch (const std::exception &e) {
        qCInfo(lcQuotient).noquote() << "completed assessments unreadable:" << errorText(e);
        return {};
    }
}

std::optional<QuotientAssessment> QuotientStorage::completedRecord(const QString &id) const
{
    try {
        const auto text = _prefs().getString(recordKey(id));
        if (!text)
            return std::nullopt;
        QuotientAssessment record = readRecord(*text);
        // A mismatch is raised as an error, so it takes the same log-and-nullopt path as
        // unreadable text.
        if (const auto problem = mismatchWithBank(record, QuotientQuestions::allQuestions()))
            throw QuotientFormatError(problem->toStdString());
        return record;
    } catch (const std::exception &e) {
        qCInfo(lcQuotient).noquote() << "completed assessment" << id << "unreadable:" << errorText(e);
        return std::nullopt;
    }
}

QString QuotientStorage::takeSetAsideNotice()
{
    // Returns the notice and empties it, so each set-aside is reported only once.
    return std::exchange(m_setAsideNotice, QString());
}

std::optional<QString> QuotientStorage::mismatchWithBank(const QuotientAssessment &a,
                                                         const QList<QuotientQuestion> &bank)
{
    // Answers to questions of another age group are left out of scores and
    // report alike; a question the bank does not have at all is refused.
    QSet<int> known;
    bool groupKnown = false;
    for (const QuotientQuestion &q : bank) {
        known.insert(q.id);
        groupKnown = groupKnown || q.ageGroup == a.ageGroup;
    }
    // An age group the bank lacks is reported before any answer is checked.
    if (!groupKnown)
        return QStringLiteral("unknown age group \"%1\"").arg(a.ageGroup);
    // More answers than the bank has questions cannot all be known ids; this count check reports
    // that case before the per-id scan.
    if (a.answers.size() > std::size_t(known.size()))
        return QStringLiteral("%1 answers for the %2 questions of the bank").arg(a.answers.size()).arg(known.size());
    for (const auto &[questionId, option] : a.answers) {
        if (!known.contains(questionId))
            return QStringLiteral("an answer to question %1, which the bank does not have").arg(questionId);
    }
    return std::nullopt;
}

QString QuotientStorage::buildReport(const QuotientAssessment &a, const QList<QuotientQuestion> &bank)
{
    QString r;
    // Appends the text and a newline; called with no argument it writes a blank line.
    const auto line = [&r](const QString &text = {}) {
        r += text;
        r += QLatin1Char('\n');
    };
    line(QStringLiteral("=== 澄禾十商測評結果 ==="));
    line(QStringLiteral("測評時間: ") + a.completedAt.toText());
    line(QStringLiteral("年齡段: ") + a.ageGroup);
    line(QStringLiteral("版本: ") + QuotientAssessment::versionLabel(a.version));
    if (a.childName)
        line(QStringLiteral("孩子姓名: ") + *a.childName);
    line();
    line(QStringLiteral("=== 十商分數 ==="));
    // Scores print in stored order as name, score and answered/total.
    for (const QuotientScore &s : a.scores)
        line(s.name + QStringLiteral(": ") + QString::number(s.score) + QStringLiteral("分 (")
             + QString::number(s.answeredCount) + QLatin1Char('/') + QString::number(s.totalCount)
             + QLatin1Char(')'));
    line();
    line(QStringLiteral("=== 個性化解讀 ==="));
    line(a.getInterpretation());
    line();
    line(QStringLiteral("=== 澄禾話術參考 ==="));
    // Walks the bank rather than the answers, so guidance follows bank order and answers to other
    // age groups are skipped.
    for (const QuotientQuestion &q : bank) {
        if (q.ageGroup != a.ageGroup)
            continue;
        const auto it = a.answers.find(q.id);
        if (it == a.answers.end())
            continue;
        // An option index outside the question's options throws instead of reading past the list.
        if (it->second < 0 || it->second >= q.options.size())
            throw QuotientStorageError(QStringLiteral("問題%1沒有選項 %2").arg(q.id).arg(it->second).toStdString());
        line(QStringLiteral("問題") + QString::number(q.id) + QStringLiteral(": ") + q.stem);
        line(QStringLiteral("你的選擇: ") + q.options.at(it->second));
        line(QStringLiteral("澄禾: ") + q.quorvelGuidance);
        line();
    }
    if (a.notes) {
        line(QStringLiteral("=== 家長備註 ==="));
        line(*a.notes);
    }
    return r;
}

} // namespace quorvel
