#pragma once
// The learner's own writing as one readable text: the notes and the check-in
// records, titled by lesson, for a file the learner keeps. Pure functions;
// the lesson lookups at the bottom are what the screen and the command-line
// tool pass in as titleOf and promptsOf.

#include "content/content.h"
#include "records/ordered_map.h"

#include <QDateTime>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

namespace quorvel {

using PunchRecords = OrderedMap<std::vector<nlohmann::ordered_json>>;
using LessonTextOf = std::function<QString(const QString &lessonKey)>;
using LessonPromptsOf = std::function<QStringList(const QString &lessonKey)>;

// n in decimal, padded with "0" on the left to two characters at least.
QString twoDigits(qint64 n);
// "2025-01-05 09:07", in local time.
QString fmtStamp(const QDateTime &t);
QString fmtStamp(qint64 msSinceEpoch);
// "澄禾-我的記錄-20250105-0907.txt", in local time.
QString backupFileName(const QDateTime &t);
// Season 1 week by week, then season 2 (+1000); a key without "-w" is 0.
int lessonSortKey(const QString &key);
// "punch_s2-17" → "s2-w17"; keys of other forms come back as they are or
// without the prefix.
QString punchKeyToLessonKey(const QString &key);
// The export text, every line ended by "\n".
QString buildBackupText(const OrderedMap<QString> &notes, const QDateTime &now, const LessonPromptsOf &promptsOf,
                        const PunchRecords &punches, const LessonTextOf &titleOf);

// The lines of one check-in record: "第 3 天 · 2025-01-05 09:07", then one
// "prompt：answer" per prompt ("（未填）" for a missing or blank answer).
struct PunchDayText {
    QString heading;
    QStringList answers;
};
std::vector<PunchDayText> punchDayTexts(const std::vector<nlohmann::ordered_json> &records, const QStringList &prompts);

// Check-in keys with records, in lesson order.
std::vector<QString> punchKeysInOrder(const PunchRecords &punches);

// The lesson a deck key names, if any.
struct LessonRef {
    const Season *season = nullptr;
    const Week *week = nullptr;
};
LessonRef lessonByKey(const Library &library, const QString &deckKey);
// "第" label "周 · " title, or the key itself when it names no lesson.
QString lessonTitleOf(const Library &library, const QString &lessonKey);
// The lesson's own check-in prompts, or the three general ones.
QStringList lessonPromptsOf(const Library &library, const QString &lessonKey);
// The season that holds the lesson, or "s1".
QString lessonSeasonOf(const Library &library, const QString &lessonKey);

} // namespace quorvel
