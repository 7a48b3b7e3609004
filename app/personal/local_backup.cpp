/*
 * Builds the learner's export text from notes and check-in records. decimalOf strictly parses week
 * numbers; lessonSortKey and punchKeyToLessonKey turn note and check-in keys into one lesson
 * order; buildBackupText writes a header, the non-blank notes sorted by lesson, then each lesson's
 * check-in days with one line per prompt, using the titleOf and promptsOf callbacks it is given.
 * lessonByKey resolves a key to a season and week in the Library, and the three lookups after it
 * build on that.
 */
#include "personal/local_backup.h"

#include "records/weekly_logic.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace quorvel {

namespace {

// A rule of 32 copies of one character between sections.
const QString kSeparator = QString(32, QChar(0x2500));

// A whole decimal number, with an optional sign; none for anything else or
// for a number beyond int.
std::optional<int> decimalOf(QStringView s)
{
    // Only digits after at most one sign are accepted, with no spaces; an empty string or a lone
    // sign gives none.
    qsizetype i = 0;
    bool negative = false;
    if (!s.isEmpty() && (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-'))) {
        negative = s[0] == QLatin1Char('-');
        i = 1;
    }
    if (i == s.size())
        return std::nullopt;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
        // Stopping past INT_MAX + 1, the magnitude of INT_MIN, keeps long digit strings from
        // overflowing qint64. "-2147483648" passes; "2147483648" gets here but fails the check
        // below.
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(v);
}

// True only for an object whose "ts" is a number; headings of other records carry no time.
bool hasTs(const nlohmann::ordered_json &record)
{
    if (!record.is_object())
        return false;
    const auto it = record.find("ts");
    return it != record.end() && it->is_number();
}

} // namespace

// Pads, never truncates: 7 → "07", 123 → "123".
QString twoDigits(qint64 n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

QString fmtStamp(const QDateTime &t)
{
    const QDateTime l = t.toLocalTime();
    const QDate d = l.date();
    const QTime h = l.time();
    return QString::number(d.year()) + QLatin1Char('-') + twoDigits(d.month()) + QLatin1Char('-') + twoDigits(d.day())
        + QLatin1Char(' ') + twoDigits(h.hour()) + QLatin1Char(':') + twoDigits(h.minute());
}

QString fmtStamp(qint64 msSinceEpoch)
{
    return fmtStamp(QDateTime::fromMSecsSinceEpoch(msSinceEpoch));
}

// The same local-time fields as fmtStamp, without separators, so a second export in the same
// minute gets the same name.
QString backupFileName(const QDateTime &t)
{
    const QDateTime l = t.toLocalTime();
    const QDate d = l.date();
    const QTime h = l.time();
    return QStringLiteral("澄禾-我的記錄-") + QString::number(d.year()) + twoDigits(d.month()) + twoDigits(d.day())
        + QLatin1Char('-') + twoDigits(h.hour()) + twoDigits(h.minute()) + QStringLiteral(".txt");
}

// i < 1 covers a key without "-w" and a key starting with it. "s1-w5" → 5, "s2-w3" → 1003, and
// "s3-w3" → 3, as only "s2" is offset; a week number that does not parse counts as 0.
int lessonSortKey(const QString &key)
{
    const qsizetype i = key.indexOf(QLatin1String("-w"));
    if (i < 1)
        return 0;
    const int n = decimalOf(QStringView(key).mid(i + 2)).value_or(0);
    return key.left(i) == QLatin1String("s2") ? n + 1000 : n;
}

// Only the first dash is replaced: "punch_a-b-c" → "a-wb-c". "punch_s2" and "punch_s2-" lose only
// the prefix.
QString punchKeyToLessonKey(const QString &key)
{
    static const QLatin1String prefix("punch_");
    if (!key.startsWith(prefix))
        return key;
    const QString rest = key.mid(prefix.size());
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    if (dash < 0 || dash == rest.size() - 1)
        return rest;
    return rest.left(dash) + QStringLiteral("-w") + rest.mid(dash + 1);
}

// Keys with no records are left out; the stable sort keeps map order among keys with equal sort
// keys.
std::vector<QString> punchKeysInOrder(const PunchRecords &punches)
{
    std::vector<QString> keys;
    for (const auto &[key, records] : punches)
        if (!records.empty())
            keys.push_back(key);
    std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        return lessonSortKey(punchKeyToLessonKey(a)) < lessonSortKey(punchKeyToLessonKey(b));
    });
    return keys;
}

std::vector<PunchDayText> punchDayTexts(const std::vector<nlohmann::ordered_json> &records, const QStringList &prompts)
{
    // Sorting pointers leaves the records where they are; equal days keep their input order.
    std::vector<const nlohmann::ordered_json *> sorted;
    sorted.reserve(records.size());
    for (const auto &r : records)
        sorted.push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto *a, const auto *b) { return punchDay(*a) < punchDay(*b); });
    std::vector<PunchDayText> out;
    out.reserve(sorted.size());
    for (const auto *r : sorted) {
        PunchDayText day;
        day.heading = QStringLiteral("第 ") + QString::number(punchDay(*r)) + QStringLiteral(" 天");
        if (hasTs(*r))
            day.heading += QStringLiteral(" · ") + fmtStamp(punchTs(*r));
        // A record that is not an object has no answers, so every prompt shows as unfilled.
        // Answers beyond the prompt count are dropped.
        const QStringList answers = r->is_object() ? punchAnswers(*r) : QStringList();
        for (qsizetype i = 0; i < prompts.size(); ++i) {
            const QString a = i < answers.size() ? answers.at(i).trimmed() : QString();
            day.answers << prompts.at(i) + QStringLiteral("：") + (a.isEmpty() ? QStringLiteral("（未填）") : a);
        }
        out.push_back(std::move(day));
    }
    return out;
}

QString buildBackupText(const OrderedMap<QString> &notes, const QDateTime &now, const LessonPromptsOf &promptsOf,
                        const PunchRecords &punches, const LessonTextOf &titleOf)
{
    QString out;
    const auto line = [&out](const QString &s) {
        out += s;
        out += QLatin1Char('\n');
    };
    line(QStringLiteral("澄禾 · 我的記錄（本機導出）"));
    line(QStringLiteral("導出時間：") + fmtStamp(now));
    line(kSeparator);
    line(QStringLiteral("只在這臺設備 · 不會自動同步"));
    line(QStringLiteral("你寫的實踐筆記和 7 天打卡只保存在這臺設備，不會上傳，也不會自動同步到別的設備。要不要導出一份自己留存，由你自己決定。"));
    line(QStringLiteral("這份文件由你主動導出，供你自己留存；本 App 不提供雲端恢復或一鍵換機。"));
    line(kSeparator);
    line(QString());

    // Notes are trimmed, blank ones dropped, and the count in the heading is of those kept.
    std::vector<std::pair<QString, QString>> written;
    for (const auto &[key, text] : notes) {
        const QString t = text.trimmed();
        if (!t.isEmpty())
            written.emplace_back(key, t);
    }
    std::stable_sort(written.begin(), written.end(),
                     [](const auto &a, const auto &b) { return lessonSortKey(a.first) < lessonSortKey(b.first); });
    line(QStringLiteral("一、實踐筆記（") + QString::number(written.size()) + QStringLiteral(" 條）"));
    if (written.empty()) {
        line(QStringLiteral("（還沒有寫過筆記）"));
    } else {
        for (const auto &[key, text] : written) {
            line(QString());
            line(QStringLiteral("【") + titleOf(key) + QStringLiteral("】"));
            line(text);
        }
    }
    line(QString());

    const std::vector<QString> keys = punchKeysInOrder(punches);
    // find always hits, since every key came from punches; days is the total number of records
    // across these lessons.
    qsizetype days = 0;
    for (const QString &k : keys)
        days += qsizetype(punches.find(k)->size());
    line(QStringLiteral("二、7 天打卡（") + QString::number(keys.size()) + QStringLiteral(" 課 / ") + QString::number(days)
         + QStringLiteral(" 天）"));
    if (keys.empty()) {
        line(QStringLiteral("（還沒有打卡記錄）"));
    } else {
        for (const QString &key : keys) {
            const QString lessonKey = punchKeyToLessonKey(key);
            // An empty list from promptsOf falls back to the general prompts.
            QStringList prompts = promptsOf(lessonKey);
            if (prompts.isEmpty())
                prompts = defaultCheckinPrompts();
            line(QString());
            line(QStringLiteral("【") + titleOf(lessonKey) + QStringLiteral("】"));
            for (const PunchDayText &day : punchDayTexts(*punches.find(key), prompts)) {
                line(QStringLiteral("  ") + day.heading);
                for (const QString &a : day.answers)
                    line(QStringLiteral("    ") + a);
            }
        }
    }
    line(QString());
    line(kSeparator);
    line(QStringLiteral("（以上都是你自己寫下的內容；文件裏沒有任何賬號資料或設備標識。）"));
    return out;
}

// "s1-w12" looks up season "s1", then the week starting at 12; a missing "-w", season or week, or
// an unparsable number gives an empty ref.
LessonRef lessonByKey(const Library &library, const QString &deckKey)
{
    const qsizetype at = deckKey.indexOf(QLatin1String("-w"));
    if (at <= 0)
        return {};
    const Season *season = library.season(deckKey.left(at));
    const auto n = decimalOf(QStringView(deckKey).mid(at + 2));
    if (!season || !n)
        return {};
    const Week *week = season->weekByStart(*n);
    return week ? LessonRef{season, week} : LessonRef{};
}

QString lessonTitleOf(const Library &library, const QString &lessonKey)
{
    const LessonRef ref = lessonByKey(library, lessonKey);
    // A key that names no lesson is shown as it is.
    if (!ref.week)
        return lessonKey;
    return QStringLiteral("第") + ref.week->label + QStringLiteral("周 · ") + ref.week->title;
}

QStringList lessonPromptsOf(const Library &library, const QString &lessonKey)
{
    const LessonRef ref = lessonByKey(library, lessonKey);
    // The lesson's prompts are used only when the week has an a part with a non-empty prompt list.
    if (ref.week && ref.week->a && !ref.week->a->checkin.prompts.isEmpty())
        return ref.week->a->checkin.prompts;
    return defaultCheckinPrompts();
}

QString lessonSeasonOf(const Library &library, const QString &lessonKey)
{
    const LessonRef ref = lessonByKey(library, lessonKey);
    // "s1" when the key names no lesson.
    return ref.season ? ref.season->id : QStringLiteral("s1");
}

} // namespace quorvel
