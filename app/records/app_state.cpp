/*
 * Loads the learner's records from the preference store into in-memory ordered maps and answers
 * queries over them against the course library: completion times, notes, check-in records, the
 * last lesson and the theme. load decodes each stored JSON map and throws StoredDataError on a
 * wrongly typed value. Every mutator then rewrites the whole affected map as JSON text and emits
 * changed through notify. Lessons are named by deck keys of the form "<season>-w<week>", check-ins
 * by "punch_<season>-<week>", and the now clock stamps completion and check-in times.
 */
#include "records/app_state.h"
#include "records/logging.h"

#include "platform/bounded_json.h"
#include "platform/preference_store.h"
#include "records/weekly_logic.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace quorvel {

using Json = nlohmann::ordered_json;

namespace {

// Preference keys under which each learner map or value is stored.
const QString kProgress = QStringLiteral("qv_progress");
const QString kNotes = QStringLiteral("qv_notes");
const QString kPunches = QStringLiteral("qv_punches");
const QString kLast = QStringLiteral("qv_last");
const QString kTheme = QStringLiteral("qv_theme");

// The explicit length keeps embedded NUL bytes instead of stopping at the first one.
QString qs(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string utf8(const QString &s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// A stored map: absent, empty, undecodable or not an object all read as empty.
Json readMap(const PreferenceStore &prefs, const QString &key)
{
    const auto text = prefs.getString(key);
    if (!text || text->isEmpty())
        return Json::object();
    const QByteArray bytes = text->toUtf8();
    Json j;
    // Nesting is bounded: a corrupt value of any depth must not make a later
    // copy or text form of it recurse without end.
    if (parseBoundedJson(bytes.begin(), bytes.end(), j) || !j.is_object()) {
        // A parse failure only logs and reads as empty, whereas a wrongly typed value inside a
        // readable map makes load throw.
        qCInfo(lcState) << "stored" << key << "is not a JSON object; starting empty";
        return Json::object();
    }
    return j;
}

QString textForm(const Json &v)
{
    // Strings are taken as they are; any other JSON value becomes its serialized text, so a stored
    // number 5 becomes the note "5".
    if (v.is_string())
        return qs(v.get_ref<const std::string &>());
    return qs(v.dump());
}

// Decimal digits with an optional sign, nothing else.
std::optional<int> parseDecimal(QStringView s)
{
    if (s.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-')) {
        negative = s[0] == QLatin1Char('-');
        i = 1;
    }
    // A lone sign has no digits and is rejected.
    if (i == s.size())
        return std::nullopt;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
        // Stopping once past 2^31 keeps v far from qint64 overflow however many digits follow;
        // 2147483648 itself is let through because its negative is the smallest int.
        if (v > 2147483648LL)
            return std::nullopt;
    }
    v = negative ? -v : v;
    // Example: "2147483648" is rejected here, while "-2147483648" passes as the smallest int.
    if (v > 2147483647LL)
        return std::nullopt;
    return int(v);
}

// Splits a deck key at its first "-w"; none when absent or at the start.
std::optional<std::pair<QString, QStringView>> splitDeckKey(const QString &key)
{
    // Only the first "-w" counts: "a-wb-w2" gives "a" and "b-w2", and parseDecimal then rejects
    // the second part.
    const qsizetype at = key.indexOf(QLatin1String("-w"));
    if (at <= 0)
        return std::nullopt;
    return std::make_pair(key.left(at), QStringView(key).mid(at + 2));
}

} // namespace

// now defaults to the wall clock in milliseconds since the epoch.
AppState::AppState(PreferenceStore &prefs, std::shared_ptr<const Library> library,
                   std::shared_ptr<const Phonetics> phonetics)
    : now([] { return QDateTime::currentMSecsSinceEpoch(); }), m_prefs(&prefs), m_library(std::move(library)),
      m_phonetics(std::move(phonetics))
{
}

std::unique_ptr<AppState> AppState::load(PreferenceStore &prefs, std::shared_ptr<const Library> library,
                                         std::shared_ptr<const Phonetics> phonetics)
{
    // The constructor is private, so the object is built with new rather than make_unique.
    std::unique_ptr<AppState> s(new AppState(prefs, std::move(library), std::move(phonetics)));

    // Each map is kept in a local: iterating items() of a temporary would dangle.
    const Json progress = readMap(prefs, kProgress);
    for (const auto &[key, value] : progress.items()) {
        if (!value.is_number())
            throw StoredDataError(QStringLiteral("qv_progress[%1]: number expected").arg(qs(key)).toStdString());
        // A time outside the 64-bit range is no time at all (and converting
        // it would be undefined): as wrongly typed as a text would be.
        std::optional<qint64> ms;
        if (value.is_number_unsigned()) {
            // Unsigned values above the qint64 maximum leave ms empty and are rejected below.
            if (value.get<quint64>() <= quint64(std::numeric_limits<qint64>::max()))
                ms = qint64(value.get<quint64>());
        } else if (value.is_number_integer()) {
            ms = value.get<qint64>();
        } else if (const double d = std::trunc(value.get<double>()); d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            ms = qint64(d);
        }
        if (!ms)
            throw StoredDataError(QStringLiteral("qv_progress[%1]: number out of range").arg(qs(key)).toStdString());
        s->m_progress.set(qs(key), *ms);
    }
    const Json notes = readMap(prefs, kNotes);
    for (const auto &[key, value] : notes.items())
        s->m_notes.set(qs(key), textForm(value));
    const Json punches = readMap(prefs, kPunches);
    for (const auto &[key, value] : punches.items()) {
        if (!value.is_array())
            throw StoredDataError(QStringLiteral("qv_punches[%1]: list expected").arg(qs(key)).toStdString());
        std::vector<Record> records;
        for (const auto &r : value) {
            if (!r.is_object())
                throw StoredDataError(QStringLiteral("qv_punches[%1]: record object expected").arg(qs(key)).toStdString());
            // Each record is kept as the stored object; its fields are not checked here.
            records.push_back(r);
        }
        s->m_punches.set(qs(key), std::move(records));
    }
    // Only the key is restored; m_lastPos stays empty until setLast is called.
    s->m_lastKey = prefs.getString(kLast);
    // An unset theme means System, and other values are clamped, so 7 becomes Dark and -1 becomes
    // System.
    const qint64 theme = std::clamp<qint64>(prefs.getInt(kTheme).value_or(0), 0, 2);
    s->m_themeMode = static_cast<ThemeMode>(theme);
    return s;
}

QString AppState::deckKey(const QString &seasonId, const Week &week)
{
    return deckKey(seasonId, week.week);
}

QString AppState::deckKey(const QString &seasonId, int week)
{
    return seasonId + QLatin1String("-w") + QString::number(week);
}

void AppState::toggleDone(const QString &key)
{
    // remove tells whether the key was present: a completed lesson becomes undone, otherwise it is
    // marked with the current time.
    if (!m_progress.remove(key))
        m_progress.set(key, now());
    writeProgress();
    notify();
}

void AppState::saveNote(const QString &key, const QString &text)
{
    // An empty text deletes the note rather than storing an empty one.
    if (!text.isEmpty())
        m_notes.set(key, text);
    else
        m_notes.remove(key);
    writeNotes();
    notify();
}

void AppState::setLast(const QString &key)
{
    m_lastKey = key;
    // The raw key is stored even when it does not parse. m_lastPos changes only when the key
    // splits and its week is decimal, so an unparsable key leaves the previous position in place.
    m_prefs->setString(kLast, key);
    if (const auto parts = splitDeckKey(key)) {
        if (const auto n = parseDecimal(parts->second))
            m_lastPos = LessonPos{parts->first, *n};
    }
    notify();
}

std::optional<LastDeck> AppState::lastDeck() const
{
    if (!m_lastKey)
        return std::nullopt;
    const Week *week = weekByKey(*m_lastKey);
    if (!week)
        return std::nullopt;
    // weekByKey has already succeeded, so the key is known to split here.
    const Season *season = m_library->season(splitDeckKey(*m_lastKey)->first);
    if (!season)
        return std::nullopt;
    return LastDeck{season, week};
}

const Week *AppState::weekByKey(const QString &key) const
{
    const auto parts = splitDeckKey(key);
    if (!parts)
        return nullptr;
    const Season *season = m_library->season(parts->first);
    const auto n = parseDecimal(parts->second);
    if (!season || !n)
        return nullptr;
    // The number after "-w" is looked up through weekByStart rather than used as an index.
    return season->weekByStart(*n);
}

std::vector<const Week *> AppState::validWeeks(const Season &season) const
{
    std::vector<const Week *> out;
    out.reserve(season.weeks.size());
    for (const auto &w : season.weeks)
        if (!w.missing)
            out.push_back(&w);
    return out;
}

SeasonStats AppState::statsOf(const Season &season) const
{
    SeasonStats st;
    for (const Week *w : validWeeks(season)) {
        ++st.total;
        if (isDone(deckKey(season.id, *w)))
            ++st.done;
    }
    // A season with no usable weeks reports a ratio of 0 instead of dividing by zero.
    st.ratio = st.total == 0 ? 0.0 : double(st.done) / st.total;
    return st;
}

SeasonStats AppState::statsOverall() const
{
    SeasonStats all;
    for (const auto &s : m_library->seasons) {
        const auto st = statsOf(s);
        all.done += st.done;
        all.total += st.total;
    }
    // The ratio comes from the summed counts, not from averaging seasons: 1 of 1 and 0 of 9 give
    // 0.1, not 0.5.
    all.ratio = all.total == 0 ? 0.0 : double(all.done) / all.total;
    return all;
}

const Phase *AppState::phaseOf(const Season &season, const Week &week) const
{
    // The first phase whose inclusive range contains the week is returned; null when none covers
    // it.
    for (const auto &p : season.phases)
        if (p.from <= week.week && week.week <= p.to)
            return &p;
    return nullptr;
}

Neighbors AppState::neighbors(const Season &season, const Week &week) const
{
    const auto valid = validWeeks(season);
    for (size_t i = 0; i < valid.size(); ++i) {
        if (valid[i]->week == week.week)
            return {i > 0 ? valid[i - 1] : nullptr, i + 1 < valid.size() ? valid[i + 1] : nullptr};
    }
    return {};
}

void AppState::setThemeMode(ThemeMode mode)
{
    m_themeMode = mode;
    m_prefs->setInt(kTheme, int(mode));
    notify();
}

const QString &AppState::fullText(const Season &season, const Week &week)
{
    return m_search.fullText(deckKey(season.id, week), season, week);
}

std::vector<SearchHit> AppState::search(const QString &query)
{
    return m_search.search(*m_library, query);
}

void AppState::clearCache()
{
    m_search.clear();
    notify();
}

void AppState::clearAllLearnerData()
{
    m_progress.clear();
    m_notes.clear();
    m_punches.clear();
    // The store is emptied entirely, but m_lastKey, m_lastPos and m_themeMode keep their in-memory
    // values.
    m_prefs->clear();
    notify();
}

QString AppState::_punchKey(const QString &seasonId, int week)
{
    return QLatin1String("punch_") + seasonId + QLatin1Char('-') + QString::number(week);
}

const std::vector<AppState::Record> &AppState::punchesOf(const QString &seasonId, int week) const
{
    // A static empty vector lets a lesson with no check-ins still return a reference that outlives
    // the call.
    static const std::vector<Record> none;
    const auto *records = m_punches.find(_punchKey(seasonId, week));
    return records ? *records : none;
}

int AppState::punchDays(const QString &seasonId, int week) const
{
    return int(punchesOf(seasonId, week).size());
}

std::optional<AppState::Record> AppState::punchOf(const QString &seasonId, int week, int day) const
{
    // The first record of that day is returned; savePunch keeps one record per day.
    for (const auto &r : punchesOf(seasonId, week))
        if (punchDay(r) == day)
            return r;
    return std::nullopt;
}

void AppState::savePunch(const QString &seasonId, int week, int day, const QStringList &answers)
{
    // Copies the records, drops any of the same day, appends the new one, then stable-sorts by
    // day; with days 1 and 3 stored, saving day 2 gives 1, 2, 3.
    std::vector<Record> records = punchesOf(seasonId, week);
    std::erase_if(records, [day](const Record &r) { return punchDay(r) == day; });
    Record a = Record::array();
    for (const auto &text : answers)
        a.push_back(utf8(text));
    // A record holds d (the day), a (the answers as UTF-8 strings) and ts (the save time from
    // now()).
    records.push_back(Record{{"d", day}, {"a", std::move(a)}, {"ts", now()}});
    std::stable_sort(records.begin(), records.end(),
                     [](const Record &x, const Record &y) { return punchDay(x) < punchDay(y); });
    m_punches.set(_punchKey(seasonId, week), std::move(records));
    writePunches();
    notify();
}

std::optional<ActivePractice> AppState::activePractice() const
{
    std::optional<ActivePractice> kept;
    for (const auto &season : m_library->seasons) {
        for (const auto &week : season.weeks) {
            if (!week.a)
                continue;
            const auto &records = punchesOf(season.id, week.week);
            const int days = checkinDayCount(week.a->checkin);
            // Lessons with no check-ins, or with every day recorded, are not in progress.
            if (records.empty() || int(records.size()) >= days)
                continue;
            qint64 lastTs = 0;
            for (const auto &r : records)
                lastTs = std::max(lastTs, punchTs(r));
            // Strictly greater, so on equal newest times the first lesson in course order is kept.
            if (!kept || lastTs > kept->lastTs)
                kept = ActivePractice{int(records.size()), lastTs, &season, days, &week};
        }
    }
    return kept;
}

int AppState::thisWeekPunchCount() const
{
    // Counts the records of every lesson whose ts is at or after the start of the week that
    // contains now().
    const qint64 start = weekStartOf(QDateTime::fromMSecsSinceEpoch(now())).toMSecsSinceEpoch();
    int n = 0;
    for (const auto &[key, records] : m_punches)
        for (const auto &r : records)
            if (punchTs(r) >= start)
                ++n;
    return n;
}

Garden AppState::gardenOf(const Season &season) const
{
    Garden g;
    for (const Week *w : validWeeks(season)) {
        ++g.total;
        // Five or more check-ins count as bloomed whether or not the lesson is complete; sprouted
        // needs completion and fewer check-ins.
        if (punchDays(season.id, w->week) >= 5)
            ++g.bloomed;
        else if (isDone(deckKey(season.id, *w)))
            ++g.sprouted;
    }
    return g;
}

CourseGarden AppState::gardenTotal() const
{
    CourseGarden all;
    for (const auto &s : m_library->seasons) {
        const Garden g = gardenOf(s);
        all.bloomed += g.bloomed;
        all.total += g.total;
    }
    return all;
}

std::vector<TriggerCount> AppState::seasonTriggers(const Season &season) const
{
    QStringList texts;
    for (const auto &week : season.weeks)
        for (const auto &r : punchesOf(season.id, week.week))
            texts << punchAnswers(r).join(QLatin1Char(' '));
    return topTriggers(texts);
}

void AppState::notify()
{
    Q_EMIT changed();
}

void AppState::writeProgress()
{
    Json j = Json::object();
    for (const auto &[k, v] : m_progress)
        j[utf8(k)] = v;
    m_prefs->setString(kProgress, qs(j.dump()));
}

void AppState::writeNotes()
{
    Json j = Json::object();
    for (const auto &[k, v] : m_notes)
        j[utf8(k)] = utf8(v);
    m_prefs->setString(kNotes, qs(j.dump()));
}

void AppState::writePunches()
{
    Json j = Json::object();
    for (const auto &[k, records] : m_punches)
        j[utf8(k)] = Json(records);
    m_prefs->setString(kPunches, qs(j.dump()));
}

} // namespace quorvel
