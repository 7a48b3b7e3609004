#pragma once
// AppState: the learner's records (completion, notes, check-ins, last lesson,
// theme) over the course content. The in-memory copy is authoritative; every
// change is written to the preference store at once and announced to listeners.

#include "content/content.h"
#include "records/course_search.h"
#include "records/ordered_map.h"
#include "records/reflection_logic.h"

#include <QObject>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvel {

class PreferenceStore;

enum class ThemeMode { System = 0, Light = 1, Dark = 2 };

struct SeasonStats {
    int done = 0;
    double ratio = 0.0;
    int total = 0;
};

struct LastDeck {
    const Season *season;
    const Week *week;
};

struct Neighbors {
    const Week *previous = nullptr;
    const Week *next = nullptr;
};

// The practice action under way: the lesson checked in most recently whose
// days are not yet all recorded.
struct ActivePractice {
    int count = 0;      // records of the lesson
    qint64 lastTs = 0;  // newest "ts" among them
    const Season *season = nullptr;
    int days = 7;       // check-in day count of its action
    const Week *week = nullptr;
};

// A lesson in bloom has 5 or more check-ins; sprouted: fewer, but marked complete.
struct Garden {
    int bloomed = 0;
    int sprouted = 0;
    int total = 0;  // usable lessons
};

struct CourseGarden {
    int bloomed = 0;
    int total = 0;
};

struct LessonPos {
    QString seasonId;
    int week = 0;
    bool operator==(const LessonPos &) const = default;
};

// A stored learner value of the wrong type: start-up cannot go on.
class StoredDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AppState : public QObject {
    Q_OBJECT
public:
    using Record = nlohmann::ordered_json;  // one check-in record, kept as stored

    // Reads the learner data from prefs; throws StoredDataError or PrefTypeError
    // when a stored value has the wrong type.
    static std::unique_ptr<AppState> load(PreferenceStore &prefs, std::shared_ptr<const Library> library,
                                          std::shared_ptr<const Phonetics> phonetics);

    static QString deckKey(const QString &seasonId, const Week &week);
    static QString deckKey(const QString &seasonId, int week);

    bool isDone(const QString &deckKey) const { return m_progress.contains(deckKey); }
    void toggleDone(const QString &deckKey);
    void saveNote(const QString &deckKey, const QString &text);
    void setLast(const QString &deckKey);
    std::optional<LastDeck> lastDeck() const;
    const Week *weekByKey(const QString &deckKey) const;
    std::vector<const Week *> validWeeks(const Season &season) const;
    SeasonStats statsOf(const Season &season) const;
    SeasonStats statsOverall() const;
    const Phase *phaseOf(const Season &season, const Week &week) const;
    Neighbors neighbors(const Season &season, const Week &week) const;
    void setThemeMode(ThemeMode mode);

    // Course search: the searchable text of one lesson (cached by deck key),
    // at most 40 hits in course order, and emptying the cache (announced).
    const QString &fullText(const Season &season, const Week &week);
    std::vector<SearchHit> search(const QString &query);
    void clearCache();
    qsizetype cachedTexts() const { return m_search.cachedLessons(); }

    // Check-ins of a lesson's weekly action, under "punch_<season>-<week>".
    static QString _punchKey(const QString &seasonId, int week);
    const std::vector<Record> &punchesOf(const QString &seasonId, int week) const;
    int punchDays(const QString &seasonId, int week) const;
    std::optional<Record> punchOf(const QString &seasonId, int week, int day) const;
    // Stores one day's answers, replacing an earlier record of that day.
    void savePunch(const QString &seasonId, int week, int day, const QStringList &answers);
    std::optional<ActivePractice> activePractice() const;
    // Check-ins saved since this week's Monday 00:00, local time.
    int thisWeekPunchCount() const;
    Garden gardenOf(const Season &season) const;
    CourseGarden gardenTotal() const;
    // The most frequent situations in the season's check-in answers.
    std::vector<TriggerCount> seasonTriggers(const Season &season) const;

    const OrderedMap<qint64> &progress() const { return m_progress; }
    const OrderedMap<QString> &notes() const { return m_notes; }
    const OrderedMap<std::vector<Record>> &punches() const { return m_punches; }
    std::optional<QString> lastKey() const { return m_lastKey; }
    std::optional<LessonPos> lastPos() const { return m_lastPos; }
    ThemeMode themeMode() const { return m_themeMode; }
    const Library &library() const { return *m_library; }
    const Phonetics &phonetics() const { return *m_phonetics; }
    PreferenceStore &prefs() const { return *m_prefs; }

    // The profile's "clear everything": empties the learner maps in memory and
    // the whole preference store, then notifies.
    void clearAllLearnerData();

    // Clock for completion and check-in times and the current week; tests replace it.
    std::function<qint64()> now;

Q_SIGNALS:
    void changed();

protected:
    void notify();
    void writeProgress();
    void writeNotes();
    void writePunches();
    OrderedMap<std::vector<Record>> &mutablePunches() { return m_punches; }

private:
    AppState(PreferenceStore &prefs, std::shared_ptr<const Library> library, std::shared_ptr<const Phonetics> phonetics);

    PreferenceStore *m_prefs;
    std::shared_ptr<const Library> m_library;
    std::shared_ptr<const Phonetics> m_phonetics;
    OrderedMap<qint64> m_progress;
    OrderedMap<QString> m_notes;
    OrderedMap<std::vector<Record>> m_punches;
    std::optional<QString> m_lastKey;
    std::optional<LessonPos> m_lastPos;
    ThemeMode m_themeMode = ThemeMode::System;
    CourseSearch m_search;  // the full-text cache
};

} // namespace quorvel
