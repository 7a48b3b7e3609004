/*
 * Holds the ten-quotient table and turns questionnaire answers into per-quotient scores, a written
 * interpretation and JSON records. Anonymous helpers read JSON members strictly and throw
 * QuotientFormatError, so each fromJson either returns a whole value or throws. LocalDateTime
 * parses and prints ISO text itself so that microseconds are kept; QuotientAssessment writes
 * completedAt with toIso and reads it back with parseIso. calculateScores groups one age group's
 * questions by code. getInterpretation ranks the resulting scores through byStrength and looks up
 * suggestion text in the table by code.
 */
#include "assessment/quotient_assessment.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

using Json = nlohmann::ordered_json;

namespace {

// One quotient's display name, its texts for the weak and the strong case, and its theme words,
// looked up by code.
struct QuotientRow {
    const char *code;
    const char *name;
    const char *improvement;
    const char *strength;
    const char *themeWords;  // blank-separated
};

// Table order is the order of the bank, the scores and the chart's axes.
constexpr QuotientRow kQuotients[] = {
    {"MQ", "德商", "多關注孩子的道德行爲，通過具體事例引導正確的價值觀", "肯定孩子的道德品質，繼續強化正確的價值觀", "誠實 規則"},
    {"IQ", "智商", "培養好奇心和解決問題的能力，鼓勵探索和思考", "充分利用孩子的認知能力，提供更有挑戰性的學習內容", "好奇 提問"},
    {"EQ", "情商", "幫助孩子認識和表達情緒，學習人際交往技巧", "鼓勵孩子發揮人際交往優勢，學習領導力", "共情 情緒"},
    {"AQ", "逆商", "培養抗挫折能力，引導正確看待失敗和困難", "肯定孩子的韌性，引導他幫助其他同學面對困難", "挫折 失敗"},
    {"DQ", "膽商", "創造安全的環境讓孩子嘗試新事物，培養勇氣", "鼓勵孩子嘗試更有挑戰性的事情，拓展舒適區", "勇氣 嘗試"},
    {"FQ", "財商", "從小培養正確的金錢觀念，學習理財基礎知識", "培養孩子的理財能力，學習更高級的財務管理", "零花錢 金錢"},
    {"XQ", "心商", "關注孩子的心理健康，建立良好的親子溝通", "保持良好的心理狀態，學習情緒管理技巧", "焦慮 傾聽"},
    {"WQ", "志商", "培養毅力和堅持的品質，設定可實現的目標", "設定更有挑戰性的目標，培養自律能力", "堅持 目標"},
    {"SQ", "靈商", "鼓勵創造力和想象力，提供豐富的創造性活動", "鼓勵創造性思維，參與創新活動", "創造 遊戲"},
    {"HQ", "健商", "培養良好的生活習慣，關注身體健康", "保持良好的生活習慣，影響身邊的人", "睡眠 屏幕"},
};
// Fallback texts the suggestion lookups give when a code is not in the table.
constexpr const char *kOtherImprovement = "綜合培養相關能力";
constexpr const char *kOtherStrength = "繼續發揮優勢，全面發展";

// Linear scan of the ten rows. An unknown code gives nullptr, and each caller replaces that with
// its own fallback.
const QuotientRow *findQuotient(const QString &code)
{
    for (const auto &row : kQuotients)
        if (code == QLatin1String(row.code))
            return &row;
    return nullptr;
}

// Built from pointer and length, so a string that holds a NUL byte keeps everything after it.
QString qs(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Uses the byte array's length rather than a terminator, the reverse of qs.
std::string utf8(const QString &s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// Every reader below reports a bad member through this, so a failed read leaves by exception,
// never with a default value.
[[noreturn]] void fail(const QString &message)
{
    throw QuotientFormatError(utf8(message));
}

// A missing member throws. A member that is present with null is returned as it is, and the
// caller's type check decides.
const Json &member(const Json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end())
        fail(QStringLiteral("member \"%1\" is missing").arg(QLatin1String(name)));
    return *it;
}

// The value must already be a JSON string: a number or null is refused, not converted.
QString requireString(const Json &object, const char *name)
{
    const Json &v = member(object, name);
    if (!v.is_string())
        fail(QStringLiteral("member \"%1\" is not a string").arg(QLatin1String(name)));
    return qs(v.get_ref<const std::string &>());
}

// Accepts only JSON integers that fit in int: 3 gives 3, while 3.0 (a float), the string "3" and
// 2147483648 give nullopt. The unsigned check comes first because nlohmann stores non-negative
// parsed integers as unsigned, and those can exceed the int64 range.
std::optional<int> asInt(const Json &v)
{
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(i);
    }
    return std::nullopt;
}

int requireInt(const Json &object, const char *name)
{
    const auto i = asInt(member(object, name));
    if (!i)
        fail(QStringLiteral("member \"%1\" is not an integer").arg(QLatin1String(name)));
    return *i;
}

// An absent member and null both give nullopt, which matches toJson writing null for an empty
// optional; any other type throws.
std::optional<QString> optionalString(const Json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        fail(QStringLiteral("member \"%1\" is neither a string nor null").arg(QLatin1String(name)));
    return qs(it->get_ref<const std::string &>());
}

// An optional sign and decimal digits, nothing else.
std::optional<int> parseDecimal(const QString &text)
{
    QStringView s(text);
    if (!s.isEmpty() && (s.front() == QLatin1Char('+') || s.front() == QLatin1Char('-')))
        s = s.mid(1);
    // Every character after the optional sign must be an ASCII digit, so "1 ", "0x1" and "1e2" are
    // refused, while leading zeros pass ("007" gives 7). A lone sign leaves an empty view and is
    // refused too.
    if (s.isEmpty() || !std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    // After the digit check, toInt only decides overflow: "99999999999" gives nullopt.
    const int v = text.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Microseconds in a 24-hour day. format clamps usecOfDay to just below this.
constexpr qint64 kUsecPerDay = 86'400'000'000LL;

// Division rounding toward negative infinity, whereas C++ '/' truncates toward zero: floorDiv(-1,
// 1000) is -1, while -1 / 1000 is 0. b must not be zero.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Reads a fixed number of decimal digits at pos; advances pos.
std::optional<int> digits(QStringView s, qsizetype &pos, int count)
{
    // Fails without consuming anything when too few characters remain or one of them is not a
    // digit; pos moves only on success.
    if (pos + count > s.size())
        return std::nullopt;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[pos + i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    pos += count;
    return v;
}

// Consumes one expected character. On a mismatch or at the end, pos stays unchanged, so callers
// can try alternatives in turn.
bool take(QStringView s, qsizetype &pos, char16_t c)
{
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

const QStringList &quotientCodes()
{
    // Built from the table on the first call and reused after that. Initialising a static local is
    // thread-safe in standard C++.
    static const QStringList codes = [] {
        QStringList l;
        for (const auto &row : kQuotients)
            l << QLatin1String(row.code);
        return l;
    }();
    return codes;
}

// ---------------------------------------------------------------- LocalDateTime

LocalDateTime::LocalDateTime(QDate date, qint64 usecOfDay) : m_date(date), m_usecOfDay(usecOfDay) {}

// The epoch value is split into whole milliseconds rounded down, which QDateTime turns into local
// time, and a remainder of 0 to 999 microseconds that is added back to the time of day. Example:
// usec = -1 gives ms = -1 and a remainder of 999, so the result is 999 µs past the local time of
// the millisecond before the epoch.
LocalDateTime LocalDateTime::fromEpochMicros(qint64 usec)
{
    const qint64 ms = floorDiv(usec, 1000);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    return LocalDateTime(local.date(), qint64(local.time().msecsSinceStartOfDay()) * 1000 + (usec - ms * 1000));
}

std::optional<LocalDateTime> LocalDateTime::parseIso(QStringView s)
{
    qsizetype pos = 0;
    const auto year = digits(s, pos, 4);
    if (!year || !take(s, pos, u'-'))
        return std::nullopt;
    const auto month = digits(s, pos, 2);
    if (!month || !take(s, pos, u'-'))
        return std::nullopt;
    const auto day = digits(s, pos, 2);
    if (!day)
        return std::nullopt;
    // QDate rejects impossible dates such as month 13 or day 31 of a 30-day month, and these give
    // nullopt rather than an invalid value.
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    // A date alone reads as midnight.
    if (pos == s.size())
        return LocalDateTime(date, 0);
    // The separator may be T, t or a blank, which covers the output of both toIso and toText.
    if (!(take(s, pos, u'T') || take(s, pos, u't') || take(s, pos, u' ')))
        return std::nullopt;

    const auto hour = digits(s, pos, 2);
    if (!hour || !take(s, pos, u':'))
        return std::nullopt;
    const auto minute = digits(s, pos, 2);
    if (!minute)
        return std::nullopt;
    int second = 0;
    qint64 usec = 0;
    // Seconds are optional, so "10:30" reads as 10:30:00.
    if (take(s, pos, u':')) {
        const auto sec = digits(s, pos, 2);
        if (!sec)
            return std::nullopt;
        second = *sec;
        if (take(s, pos, u'.') || take(s, pos, u',')) {
            // Microseconds are kept; further digits are cut off.
            int count = 0;
            while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') {
                if (count < 6)
                    usec = usec * 10 + (s[pos].unicode() - u'0');
                ++count;
                ++pos;
            }
            if (count == 0)
                return std::nullopt;
            // Pads the fraction to six digits: ".5" has count 1 and usec 5, and five
            // multiplications make it 500000. For ".1234567" only 123456 is kept.
            for (int i = count; i < 6; ++i)
                usec *= 10;
        }
    }
    // Ranges are checked only after all fields are read. An hour of 24 and a second of 60 are both
    // refused.
    if (*hour > 23 || *minute > 59 || second > 59)
        return std::nullopt;
    const qint64 usecOfDay = ((qint64(*hour) * 60 + *minute) * 60 + second) * 1'000'000 + usec;

    // Without a zone the text is taken as local time exactly as written. That is the form toIso
    // produces, so a stored record reads back unchanged.
    if (pos == s.size())
        return LocalDateTime(date, usecOfDay);

    // A zone designator: the instant it names, seen in local time.
    int offsetMinutes = 0;
    // Z and z keep offsetMinutes at zero.
    if (take(s, pos, u'Z') || take(s, pos, u'z')) {
    } else if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) {
        const int sign = s[pos] == u'-' ? -1 : 1;
        ++pos;
        const auto oh = digits(s, pos, 2);
        if (!oh)
            return std::nullopt;
        int om = 0;
        // Offset minutes may be left out only at the end of the text: "+05" stops here, while
        // "+0530" and "+05:30" both give 330 minutes.
        if (pos < s.size()) {
            take(s, pos, u':');
            const auto m = digits(s, pos, 2);
            if (!m)
                return std::nullopt;
            om = *m;
        }
        if (*oh > 23 || om > 59)
            return std::nullopt;
        offsetMinutes = sign * (*oh * 60 + om);
    } else {
        return std::nullopt;
    }
    if (pos != s.size())
        return std::nullopt;
    // Treats the date and time as UTC, then subtracts the offset to reach the true instant; for
    // +05:30 that is 330 × 60,000,000 µs less. fromEpochMicros then shows that instant in the
    // machine's local zone, so the resulting date can differ from the one in the text.
    const qint64 dayStartMs = QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return fromEpochMicros(dayStartMs * 1000 + usecOfDay - qint64(offsetMinutes) * 60'000'000);
}

QString LocalDateTime::dateText() const
{
    // Zero-padded so that years below 1000 still print four digits.
    return QString::asprintf("%04d-%02d-%02d", m_date.year(), m_date.month(), m_date.day());
}

QString LocalDateTime::format(QChar separator) const
{
    // The clamp keeps a constructed value outside one day from printing an hour of 24 or more.
    const qint64 us = std::clamp<qint64>(m_usecOfDay, 0, kUsecPerDay - 1);
    const qint64 totalSeconds = us / 1'000'000;
    const int fraction = int(us % 1'000'000);
    QString text = dateText() + separator
                   + QString::asprintf("%02d:%02d:%02d.%03d", int(totalSeconds / 3600), int(totalSeconds / 60 % 60),
                                       int(totalSeconds % 60), fraction / 1000);
    // Milliseconds always print, and the last three microsecond digits only when they are
    // non-zero: a fraction of 123456 gives .123456, while 123000 gives .123.
    if (fraction % 1000 != 0)
        text += QString::asprintf("%03d", fraction % 1000);
    return text;
}

// ---------------------------------------------------------------- QuotientQuestion

QString QuotientQuestion::getOptionLabel(int index) const
{
    // The three fixed labels show the points calculateScores gives each option, which is the
    // option index + 1.
    switch (index) {
    case 0:
        return QStringLiteral("A. 偏被動 · 1分");
    case 1:
        return QStringLiteral("B. 中間 · 2分");
    case 2:
        return QStringLiteral("C. 主動成熟 · 3分");
    default:
        // Other indices fall back to the letter 'A' + index plus that option's text.
        // QStringList::value gives an empty string past the end.
        return QChar(char16_t(65 + index)) + QStringLiteral(". ") + options.value(index);
    }
}

Json QuotientQuestion::toJson() const
{
    Json opts = Json::array();
    for (const QString &o : options)
        opts.push_back(utf8(o));
    // ordered_json keeps insertion order, so the members appear in the order they are set below.
    Json j = Json::object();
    j["id"] = id;
    j["quotientCode"] = utf8(quotientCode);
    j["quotientName"] = utf8(quotientName);
    j["ageGroup"] = utf8(ageGroup);
    j["stem"] = utf8(stem);
    j["options"] = std::move(opts);
    j["quorvelGuidance"] = utf8(quorvelGuidance);
    j["scoreWeight"] = scoreWeight;
    return j;
}

// ---------------------------------------------------------------- QuotientScore

Json QuotientScore::toJson() const
{
    // Writes each field that fromJson requires, so this output reads back into an equal value.
    Json j = Json::object();
    j["code"] = utf8(code);
    j["name"] = utf8(name);
    j["score"] = score;
    j["rawScore"] = rawScore;
    j["answeredCount"] = answeredCount;
    j["totalCount"] = totalCount;
    return j;
}

QuotientScore QuotientScore::fromJson(const Json &object)
{
    // Every field is required. A missing or non-integer field throws instead of defaulting to 0.
    if (!object.is_object())
        fail(QStringLiteral("a score is not an object"));
    QuotientScore s;
    s.code = requireString(object, "code");
    s.name = requireString(object, "name");
    s.score = requireInt(object, "score");
    s.rawScore = requireInt(object, "rawScore");
    s.answeredCount = requireInt(object, "answeredCount");
    s.totalCount = requireInt(object, "totalCount");
    return s;
}

// ---------------------------------------------------------------- QuotientAssessment

Json QuotientAssessment::toJson() const
{
    // Question ids become decimal string keys because JSON keys must be strings. Iterating the
    // std::map writes them in ascending numeric order, e.g. "2" before "10".
    Json ans = Json::object();
    for (const auto &[questionId, option] : answers)
        ans[std::to_string(questionId)] = option;
    Json sc = Json::array();
    for (const QuotientScore &s : scores)
        sc.push_back(s.toJson());
    Json j = Json::object();
    j["id"] = utf8(id);
    j["ageGroup"] = utf8(ageGroup);
    j["version"] = utf8(version);
    j["answers"] = std::move(ans);
    // Written without a zone, so parseIso reads it back as the same local date and microsecond.
    j["completedAt"] = utf8(completedAt.toIso());
    j["scores"] = std::move(sc);
    // An empty optional is written as null rather than left out; optionalString accepts both
    // forms.
    j["childName"] = childName ? Json(utf8(*childName)) : Json(nullptr);
    j["notes"] = notes ? Json(utf8(*notes)) : Json(nullptr);
    return j;
}

QuotientAssessment QuotientAssessment::fromJson(const Json &object)
{
    if (!object.is_object())
        fail(QStringLiteral("the record is not a JSON object"));
    QuotientAssessment a;
    a.id = requireString(object, "id");
    a.ageGroup = requireString(object, "ageGroup");
    a.version = requireString(object, "version");

    const QString completed = requireString(object, "completedAt");
    const auto when = LocalDateTime::parseIso(completed);
    if (!when)
        fail(QStringLiteral("member \"completedAt\" is not a date-time: %1").arg(completed));
    a.completedAt = *when;

    // Answer keys go through parseDecimal, so "7" and "007" both name question 7, and whichever
    // comes later in the object wins.
    const Json &ans = member(object, "answers");
    if (!ans.is_object())
        fail(QStringLiteral("member \"answers\" is not an object"));
    for (const auto &[key, value] : ans.items()) {
        const QString name = qs(key);
        const auto questionId = parseDecimal(name);
        if (!questionId)
            fail(QStringLiteral("answer key \"%1\" is not an integer").arg(name));
        // Option values are not range-checked here: calculateScores clamps the resulting score,
        // and buildReport refuses an out-of-range option.
        const auto option = asInt(value);
        if (!option)
            fail(QStringLiteral("answer to question %1 is not an integer").arg(name));
        a.answers[*questionId] = *option;
    }

    const Json &sc = member(object, "scores");
    if (!sc.is_array())
        fail(QStringLiteral("member \"scores\" is not an array"));
    // Scores are taken as stored and are not recomputed from the answers.
    for (const Json &s : sc)
        a.scores.append(QuotientScore::fromJson(s));

    a.childName = optionalString(object, "childName");
    a.notes = optionalString(object, "notes");
    return a;
}

QList<QuotientScore> QuotientAssessment::calculateScores(const QString &ageGroup, const QuotientAnswers &answers,
                                                         const QList<QuotientQuestion> &questions)
{
    // Groups in order of first appearance of their code, questions in list order.
    QList<QPair<QString, QList<const QuotientQuestion *>>> groups;
    // Questions of other age groups are skipped, so answers to them never count.
    for (const QuotientQuestion &q : questions) {
        if (q.ageGroup != ageGroup)
            continue;
        // Linear search over the groups found so far. The pointers refer into questions and are
        // dropped before this function returns.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == q.quotientCode; });
        if (it == groups.end())
            groups.append({q.quotientCode, {&q}});
        else
            it->second.append(&q);
    }

    QList<QuotientScore> result;
    result.reserve(groups.size());
    for (const auto &[code, members] : groups) {
        QuotientScore s;
        s.code = code;
        // An unknown code keeps the code itself as its name.
        s.name = _getQuotientName(code);
        s.totalCount = int(members.size());
        qint64 raw = 0;
        // Each answered question adds option + 1 points, so options 0, 1 and 2 score 1, 2 and 3.
        // Unanswered questions add nothing but still count in totalCount.
        for (const QuotientQuestion *q : members) {
            const auto it = answers.find(q->id);
            if (it == answers.end())
                continue;
            // Summed in qint64, so large option values cannot overflow int while adding.
            raw += qint64(it->second) + 1;
            ++s.answeredCount;
        }
        // With no answers the score stays 0, which byStrength and getInterpretation treat as not
        // answered.
        if (s.answeredCount > 0) {
            s.rawScore = int(std::clamp<qint64>(raw, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
            // Divide first, then scale: 1.5 × 3.33 must give 4.995 and round up to 5.
            const double scaled = double(raw) / double(s.answeredCount) * 3.33;
            // The average times 3.33 maps 1–3 points onto 3–10: all option 0 gives 3.33 → 3, and
            // all option 2 gives 9.99 → 10. The clamp only matters for options outside 0–2; option
            // 5 (an average of 6) gives 19.98 → 10.
            s.score = int(std::clamp(std::round(scaled), 1.0, 10.0));
        }
        result.append(s);
    }
    return result;
}

// Falls back to the code itself for an unknown quotient.
QString QuotientAssessment::_getQuotientName(const QString &code)
{
    const QuotientRow *row = findQuotient(code);
    return row ? QString::fromUtf8(row->name) : code;
}

// An unknown code gets the shared fallback text rather than an empty string;
// getImprovementSuggestion below works the same way.
QString QuotientAssessment::getStrengthSuggestion(const QString &code)
{
    const QuotientRow *row = findQuotient(code);
    return QString::fromUtf8(row ? row->strength : kOtherStrength);
}

QString QuotientAssessment::getImprovementSuggestion(const QString &code)
{
    const QuotientRow *row = findQuotient(code);
    return QString::fromUtf8(row ? row->improvement : kOtherImprovement);
}

QString QuotientAssessment::versionLabel(const QString &version)
{
    // Only the exact string "parent" is told apart; case and blanks are not normalised.
    return version == QLatin1String("parent") ? QStringLiteral("家長觀察版") : QStringLiteral("孩子自陳版");
}

// Scores of 0 are left out. stable_sort keeps the stored order of the scores among equal values.
QList<QuotientScore> QuotientAssessment::byStrength() const
{
    QList<QuotientScore> sorted;
    for (const QuotientScore &s : scores)
        if (s.score > 0)
            sorted.append(s);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QuotientScore &a, const QuotientScore &b) { return a.score < b.score; });
    return sorted;
}

QStringList QuotientAssessment::themeWords(const QString &code)
{
    const QuotientRow *row = findQuotient(code);
    if (!row)
        return {};
    // Splits on single blanks. An unknown code gives an empty list, not a list holding one empty
    // word.
    return QString::fromUtf8(row->themeWords).split(QLatin1Char(' '));
}

QString QuotientAssessment::getInterpretation() const
{
    const QList<QuotientScore> sorted = byStrength();
    // Also reached when every stored score is 0.
    if (sorted.isEmpty())
        return QStringLiteral("請完成測評後查看解讀");
    // Among equal scores the weakest are the first in code order and the
    // strongest the last.
    const qsizetype pick = std::min<qsizetype>(2, sorted.size());

    QString text = QStringLiteral("這次看見的是：\n\n");
    text += QStringLiteral("🎯 最值得溫柔補強的短板：\n");
    for (qsizetype i = 0; i < pick; ++i) {
        const QuotientScore &s = sorted.at(i);
        text += QStringLiteral("• %1（%2分）：%3\n").arg(s.name, QString::number(s.score), getImprovementSuggestion(s.code));
    }
    text += QStringLiteral("\n⭐ 最可依賴的長板：\n");
    for (qsizetype i = 0; i < pick; ++i) {
        // The strongest are read from the end, highest first.
        const QuotientScore &s = sorted.at(sorted.size() - 1 - i);
        text += QStringLiteral("• %1（%2分）：%3\n").arg(s.name, QString::number(s.score), getStrengthSuggestion(s.code));
    }
    text += QStringLiteral("\n💡 下一步建議：用長板帶動短板，每次只攻1塊，設個小到能贏的目標。只和昨天的自己比。");
    return text;
}

} // namespace quorvel
