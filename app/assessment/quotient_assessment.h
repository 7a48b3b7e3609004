#pragma once
// The ten-quotient questionnaire: questions, scores and the assessment record,
// their JSON forms, the scoring rule and the written interpretation. Pure values
// and functions; storage and screens build on them.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace quorvel {

// Raised by the fromJson readers; the text says which member is wrong.
class QuotientFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The quotient codes in the order used everywhere: bank, scores, chart axes.
const QStringList &quotientCodes();

// A local date-time to the microsecond (QDateTime stops at milliseconds, and a
// record's time must survive a round trip through its JSON form).
class LocalDateTime {
public:
    LocalDateTime() = default;
    LocalDateTime(QDate date, qint64 usecOfDay);

    // The local time of an instant given in microseconds since the Unix epoch.
    static LocalDateTime fromEpochMicros(qint64 usec);
    // ISO 8601: date, optionally "T" (or a blank) and a time with optional
    // fraction and zone; a time with a zone is converted to local time.
    static std::optional<LocalDateTime> parseIso(QStringView text);

    bool isValid() const { return m_date.isValid(); }
    QDate date() const { return m_date; }
    qint64 usecOfDay() const { return m_usecOfDay; }

    // "2026-12-15T16:45:52.123" (".123456" when microseconds are not zero).
    QString toIso() const { return format(QLatin1Char('T')); }
    // The same with a blank between date and time.
    QString toText() const { return format(QLatin1Char(' ')); }
    // "2026-12-15".
    QString dateText() const;

    bool operator==(const LocalDateTime &) const = default;

private:
    QString format(QChar separator) const;

    QDate m_date;
    qint64 m_usecOfDay = 0;
};

// Question id -> chosen option index (0, 1, 2); unanswered questions have no entry.
using QuotientAnswers = std::map<int, int>;

struct QuotientQuestion {
    int id = 0;
    QString quotientCode;
    QString quotientName;
    QString ageGroup;
    QString stem;
    QStringList options;  // most passive first, most mature last
    QString quorvelGuidance;
    int scoreWeight = 3;

    // The small label under an option on the question card.
    QString getOptionLabel(int index) const;
    nlohmann::ordered_json toJson() const;
};

struct QuotientScore {
    QString code;
    QString name;
    int score = 0;  // 1..10, or 0 when nothing of this quotient was answered
    int rawScore = 0;
    int answeredCount = 0;
    int totalCount = 0;

    nlohmann::ordered_json toJson() const;
    // Throws QuotientFormatError.
    static QuotientScore fromJson(const nlohmann::ordered_json &object);

    bool operator==(const QuotientScore &) const = default;
};

struct QuotientAssessment {
    QString id;
    QString ageGroup;
    QString version;  // "parent" or "self"; anything else reads as "self"
    QuotientAnswers answers;
    LocalDateTime completedAt;
    QList<QuotientScore> scores;
    std::optional<QString> childName;
    std::optional<QString> notes;

    nlohmann::ordered_json toJson() const;
    // Throws QuotientFormatError; never gives a partly filled record.
    static QuotientAssessment fromJson(const nlohmann::ordered_json &object);

    static QList<QuotientScore> calculateScores(const QString &ageGroup, const QuotientAnswers &answers,
                                                const QList<QuotientQuestion> &questions);
    static QString _getQuotientName(const QString &code);
    static QString getStrengthSuggestion(const QString &code);
    static QString getImprovementSuggestion(const QString &code);
    // "家長觀察版" for "parent", "孩子自陳版" for anything else.
    static QString versionLabel(const QString &version);

    QString getInterpretation() const;
    // The answered quotients from weakest to strongest; among equal scores the
    // first in code order comes first.
    QList<QuotientScore> byStrength() const;
    // Words of a quotient's theme as the course's lessons write about it, most
    // telling first; none for an unknown code.
    static QStringList themeWords(const QString &code);

    bool operator==(const QuotientAssessment &) const = default;
};

} // namespace quorvel
