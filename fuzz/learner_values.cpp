// fuzz-target-links: quorvel_fuzz_records
// The learner's stored values as they may be found in a damaged or foreign
// store: any type under any key. AppState loads them (a wrongly typed value
// is an answer: StoredDataError or PrefTypeError), then every derived figure
// and every change a screen can make runs over what was loaded.
//
// Input: fields separated by 0x1E, in the order of kKeys. A field starts with
// its type: 'S' text, 'I' integer, 'R' real, 'B' boolean, 'L' text list
// (items separated by 0x1F); an empty field leaves the key absent.
#include "content/content.h"
#include "platform/preference_store.h"
#include "records/app_state.h"

#include <QHash>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

class MapStore final : public PreferenceStore {
public:
    std::optional<PrefValue> value(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        return it == m_values.cend() ? std::nullopt : std::optional<PrefValue>(*it);
    }
    QStringList keys() const override { return m_values.keys(); }
    void setValue(const QString &key, const PrefValue &value) override { m_values.insert(key, value); }
    void remove(const QString &key) override { m_values.remove(key); }
    void clear() override { m_values.clear(); }
    void flush() override {}

private:
    QHash<QString, PrefValue> m_values;
};

const char *const kKeys[] = {"qv_progress", "qv_notes", "qv_punches", "qv_last", "qv_theme"};

std::shared_ptr<const Library> course()
{
    static const std::shared_ptr<const Library> lib = [] {
        Library l;
        l.seasons.push_back(parseSeason(R"({"id":"s1","name":"一","phases":[{"name":"p","from":1,"to":3}],"weeks":[
            {"week":1,"weekEnd":1,"title":"a","slides":[{"n":1,"paras":["x"]}]},
            {"week":2,"weekEnd":2,"missing":true},
            {"week":3,"weekEnd":3,"a":{"action":{"checkin":{"days":3,"prompts":["q"]}},"choices":[{"sit":"s","options":["o"],"ok":0}]}}]})",
                                        QStringLiteral("s1.json")));
        l.seasons.push_back(parseSeason(R"({"id":"s2","name":"二","weeks":[
            {"week":1,"weekEnd":1,"a":{"action":{"checkin":{"days":0}}}},
            {"week":2,"weekEnd":2}]})",
                                        QStringLiteral("s2.json")));
        return std::make_shared<const Library>(std::move(l));
    }();
    return lib;
}

std::optional<PrefValue> decode(const QByteArray &field)
{
    if (field.isEmpty())
        return std::nullopt;
    const QByteArray body = field.mid(1);
    switch (field[0]) {
    case 'S':
        return PrefValue(QString::fromUtf8(body));
    case 'I':
        return PrefValue(qint64(body.toLongLong()));
    case 'R':
        return PrefValue(body.toDouble());
    case 'B':
        return PrefValue(!body.isEmpty() && body[0] != '0');
    case 'L': {
        QStringList list;
        for (const QByteArray &item : body.split('\x1f'))
            list << QString::fromUtf8(item);
        return PrefValue(list);
    }
    default:
        return std::nullopt;
    }
}

void exercise(AppState &s)
{
    const Library &lib = s.library();
    (void)s.statsOverall();
    (void)s.lastDeck();
    (void)s.activePractice();
    (void)s.thisWeekPunchCount();
    (void)s.gardenTotal();
    for (const Season &season : lib.seasons) {
        (void)s.statsOf(season);
        (void)s.gardenOf(season);
        (void)s.seasonTriggers(season);
        for (const Week &w : season.weeks) {
            (void)s.phaseOf(season, w);
            (void)s.neighbors(season, w);
            (void)s.punchDays(season.id, w.week);
            for (int day = 0; day <= 8; ++day)
                (void)s.punchOf(season.id, w.week, day);
        }
    }
    // What the screens change, then the figures again over the result.
    s.toggleDone(QStringLiteral("s1-w1"));
    s.saveNote(QStringLiteral("s1-w3"), QStringLiteral("筆記"));
    s.savePunch(QStringLiteral("s1"), 3, 2, {QStringLiteral("答")});
    s.setLast(QStringLiteral("s2-w1"));
    if (s.lastKey())
        s.setLast(*s.lastKey());
    s.setThemeMode(ThemeMode::Dark);
    (void)s.activePractice();
    (void)s.gardenTotal();
    (void)s.statsOverall();
    s.clearAllLearnerData();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> fields = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\x1e');
    MapStore prefs;
    for (qsizetype i = 0; i < fields.size() && i < qsizetype(std::size(kKeys)); ++i)
        if (const auto v = decode(fields[i]))
            prefs.setValue(QString::fromLatin1(kKeys[i]), *v);
    std::unique_ptr<AppState> state;
    try {
        state = AppState::load(prefs, course(), std::make_shared<const Phonetics>());
    } catch (const StoredDataError &) {
        return 0;
    } catch (const PrefTypeError &) {
        return 0;
    }
    state->now = [] { return qint64(1765800000123); };
    exercise(*state);
    return 0;
}
