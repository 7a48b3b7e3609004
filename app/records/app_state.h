#pragma once
// AppState: the learner's records (completion, notes, check-ins, last lesson,
// theme) over the course content. The in-memory copy is authoritative; every
// change is written to the preference store at once and announced to listeners.

#include "content/content.h"
#include "records/ordered_map.h"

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
    void clearCache();

    // Listeners are called synchronously after every change.
    int addListener(std::function<void()> listener);
    void removeListener(int id);

    const OrderedMap<qint64> &progress() const { return m_progress; }
    const OrderedMap<QString> &notes() const { return m_notes; }
    const OrderedMap<std::vector<Record>> &punches() const { return m_punches; }
    std::optional<QString> lastKey() const { return m_lastKey; }
    std::optional<LessonPos> lastPos() const { return m_lastPos; }
    ThemeMode themeMode() const { return m_themeMode; }
    const Library &library() const { return *m_library; }
    const Phonetics &phonetics() const { return *m_phonetics; }
    PreferenceStore &prefs() const { return *m_prefs; }
    OrderedMap<QString> &textCache() { return m_textCache; }

    // The profile's "clear everything": empties the learner maps in memory and
    // the whole preference store, then notifies.
    void clearAllLearnerData();

    // Clock for completion times; tests replace it.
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
    OrderedMap<QString> m_textCache;
    std::vector<std::pair<int, std::function<void()>>> m_listeners;
    int m_nextListener = 1;
};

} // namespace quorvel
