/*
 * Reads the course content JSON into Season, SceneItem and Phonetics values. Each file goes
 * through parseBoundedJson with limits, and strict mode sets those limits to reject duplicate
 * keys. The text is then walked by a Reader that puts the file name and JSON path in every
 * ContentError it throws. loadLibrary picks each season's main or fallback file, reads an optional
 * scene list and builds both seasons in order. Phonetics reads its own file and reports problems
 * through an out-parameter instead of throwing. Strict mode, the authoring check, turns several
 * tolerated cases into errors.
 */
#include "content/content.h"
#include "content/logging.h"

#include "platform/bounded_json.h"
#include "platform/assets.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace quorvel {

using Json = nlohmann::json;

namespace {

// Passes an explicit length, so a string holding NUL bytes is converted whole.
QString qs(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The decimal or literal text of any JSON value, as shown to the learner.
QString textForm(const Json &v)
{
    if (v.is_string())
        return qs(v.get_ref<const std::string &>());
    if (v.is_number_integer() || v.is_number_unsigned())
        return qs(v.dump());
    // A float 3.0 gives "3", while 2.5 falls through to dump's "2.5". Infinities and magnitudes of
    // 1e21 or more also use dump.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Whole numbers print without a fraction, as far as a double holds
        // them exactly printed that way (1e20 is 100000000000000000000).
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e21)
            return QString::number(d, 'f', 0);
        return qs(v.dump());
    }
    // Booleans, null, arrays and objects show as their unindented JSON text, e.g. true or [1,2].
    return qs(v.dump());
}

// Walks one file's JSON, remembering where it is so errors can say
// "s2.json: weeks[4].week: required integer missing".
class Reader {
public:
    // A strict reader (the authoring check) also refuses a fraction where a
    // whole number belongs; the program drops the fraction.
    explicit Reader(QString file, bool strict = false) : m_file(std::move(file)), m_strict(strict) {}

    // Every content error reads "file: path: what". An empty path, meaning the document root, is
    // shown as $.
    [[noreturn]] void fail(const QString &path, const QString &what) const
    {
        throw ContentError(QStringLiteral("%1: %2: %3").arg(m_file, path.isEmpty() ? QStringLiteral("$") : path, what)
                               .toStdString());
    }

    // Builds dotted paths: join("", "id") is "id" and join("weeks[4]", "a") is "weeks[4].a".
    // index("weeks", 4) gives "weeks[4]".
    static QString join(const QString &path, const char *key)
    {
        return path.isEmpty() ? QString::fromLatin1(key) : path + QLatin1Char('.') + QLatin1String(key);
    }
    static QString index(const QString &path, size_t i) { return QStringLiteral("%1[%2]").arg(path).arg(i); }

    // A present but null member counts as absent, so every optional reader built on this gives its
    // default for null just as for a missing key.
    static const Json *member(const Json &obj, const char *key)
    {
        const auto it = obj.find(key);
        if (it == obj.end() || it->is_null())
            return nullptr;
        return &*it;
    }

    // Absent or null gives def. Any other non-string value is an error, not a conversion.
    QString text(const Json &obj, const char *key, const QString &path, const QString &def = {}) const
    {
        const Json *v = member(obj, key);
        if (!v)
            return def;
        if (!v->is_string())
            fail(join(path, key), QStringLiteral("text expected"));
        return qs(v->get_ref<const std::string &>());
    }

    // Absent, null and non-string values all give the same "required text missing" error.
    QString requiredText(const Json &obj, const char *key, const QString &path) const
    {
        const Json *v = member(obj, key);
        if (!v || !v->is_string())
            fail(join(path, key), QStringLiteral("required text missing"));
        return qs(v->get_ref<const std::string &>());
    }

    // A JSON number as a 32-bit integer, fraction dropped; a value outside that
    // range is an error rather than a wrapped or clamped number.
    int toInt(const Json &v, const QString &path) const
    {
        double d = 0;
        // is_number_integer() holds for unsigned values too: ask that first.
        if (v.is_number_unsigned()) {
            const quint64 u = v.get<quint64>();
            if (u <= quint64(std::numeric_limits<int>::max()))
                return int(u);
        } else if (v.is_number_integer()) {
            const qint64 i = v.get<qint64>();
            if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
                return int(i);
        } else if (d = std::trunc(v.get<double>()); d >= -2147483648.0 && d <= 2147483647.0) {
            // Reaching here means a float whose truncation fits in an int. Non-strict, 2.9 gives 2
            // and -2.9 gives -2. Strict refuses both but accepts 3.0.
            if (m_strict && d != v.get<double>())
                fail(path, QStringLiteral("whole number expected (%1)").arg(textForm(v)));
            return int(d);
        }
        // Every value that did not return above ends here, e.g. 3000000000 or -1e12.
        fail(path, QStringLiteral("integer out of range (%1)").arg(textForm(v)));
    }

    // Absent or null gives def. A number goes through toInt, so 7.5 reads as 7 unless strict. Text
    // such as "7" is an error.
    int integer(const Json &obj, const char *key, const QString &path, int def) const
    {
        const Json *v = member(obj, key);
        if (!v)
            return def;
        if (!v->is_number())
            fail(join(path, key), QStringLiteral("integer expected"));
        return toInt(*v, join(path, key));
    }

    // Unlike integer(), a null here is an error, because member() reports it as absent.
    int requiredInteger(const Json &obj, const char *key, const QString &path) const
    {
        const Json *v = member(obj, key);
        if (!v || !v->is_number())
            fail(join(path, key), QStringLiteral("required integer missing"));
        return toInt(*v, join(path, key));
    }

    // Each element, of any JSON type, becomes its textForm, so [1, "a", true] gives "1", "a",
    // "true". Absent or null gives an empty list.
    QStringList textList(const Json &obj, const char *key, const QString &path) const
    {
        const Json *v = member(obj, key);
        if (!v)
            return {};
        if (!v->is_array())
            fail(join(path, key), QStringLiteral("list expected"));
        QStringList out;
        out.reserve(qsizetype(v->size()));
        for (const auto &e : *v)
            out << textForm(e);
        return out;
    }

    // Absent or null counts as an empty object.
    const Json &object(const Json &obj, const char *key, const QString &path) const
    {
        // The empty object is a function-local static, so the returned reference stays valid for
        // callers that keep it after the call.
        static const Json empty = Json::object();
        const Json *v = member(obj, key);
        if (!v)
            return empty;
        if (!v->is_object())
            fail(join(path, key), QStringLiteral("object expected"));
        return *v;
    }

    // Unlike object(), absence comes back as nullptr, so callers can skip their loop.
    const Json *array(const Json &obj, const char *key, const QString &path) const
    {
        const Json *v = member(obj, key);
        if (!v)
            return nullptr;
        if (!v->is_array())
            fail(join(path, key), QStringLiteral("list expected"));
        return v;
    }

    void expectObject(const Json &v, const QString &path) const
    {
        if (!v.is_object())
            fail(path, QStringLiteral("object expected"));
    }

private:
    QString m_file;
    bool m_strict;
};

// Every field is optional. A missing ok reads as -1 and missing lists as empty.
SceneChoice readChoice(const Reader &r, const Json &o, const QString &path)
{
    SceneChoice c;
    c.scene = r.text(o, "scene", path);
    c.sit = r.text(o, "sit", path);
    c.options = r.textList(o, "options", path);
    c.fb = r.textList(o, "fb", path);
    c.ok = r.integer(o, "ok", path, -1);
    c.insight = r.text(o, "insight", path);
    return c;
}

LessonA readLesson(const Reader &r, const Json &o, const QString &path)
{
    LessonA a;
    a.opening = r.textList(o, "opening", path);
    a.promise = r.text(o, "promise", path);
    // Each element must be an object, and its error path names it, e.g. weeks[0].a.choices[2].
    if (const Json *choices = r.array(o, "choices", path)) {
        const QString cp = Reader::join(path, "choices");
        for (size_t i = 0; i < choices->size(); ++i) {
            const Json &c = (*choices)[i];
            r.expectObject(c, Reader::index(cp, i));
            a.choices.push_back(readChoice(r, c, Reader::index(cp, i)));
        }
    }
    a.cheatsheet = r.textList(o, "cheatsheet", path);
    if (const Json *tips = r.array(o, "speedtips", path)) {
        const QString tp = Reader::join(path, "speedtips");
        for (size_t i = 0; i < tips->size(); ++i) {
            const Json &t = (*tips)[i];
            r.expectObject(t, Reader::index(tp, i));
            // A missing or null part reads as empty, so {"k": 3, "tip": "x"} gives "3||x".
            auto part = [&t](const char *key) {
                const Json *v = Reader::member(t, key);
                return v ? textForm(*v) : QString();
            };
            a.speedtips << part("k") + QLatin1Char('|') + part("ends") + QLatin1Char('|') + part("tip");
        }
    }
    // folded, action and action's main, bonus and checkin may each be absent or null. In that case
    // every field under them takes its default.
    const QString fp = Reader::join(path, "folded");
    const Json &folded = r.object(o, "folded", path);
    a.needtoknow = r.textList(folded, "needtoknow", fp);
    a.misconceptions = r.textList(folded, "misconceptions", fp);

    const QString ap = Reader::join(path, "action");
    const Json &action = r.object(o, "action", path);
    const QString mp = Reader::join(ap, "main");
    const Json &main = r.object(action, "main", ap);
    // A missing main title takes a fixed default text, whereas the bonus title below defaults to
    // empty.
    a.mainTitle = r.text(main, "title", mp, QStringLiteral("本週動作"));
    a.steps = r.textList(main, "steps", mp);
    const QString bp = Reader::join(ap, "bonus");
    const Json &bonus = r.object(action, "bonus", ap);
    a.bonusTitle = r.text(bonus, "title", bp);
    a.bonusText = r.textList(bonus, "text", bp);
    const QString cp = Reader::join(ap, "checkin");
    const Json &checkin = r.object(action, "checkin", ap);
    // The check-in lasts 7 days unless days says otherwise.
    a.checkin.days = r.integer(checkin, "days", cp, 7);
    a.checkin.prompts = r.textList(checkin, "prompts", cp);

    a.golden = r.textList(o, "golden", path);
    const QString ep = Reader::join(path, "eye");
    const Json &eye = r.object(o, "eye", path);
    a.lens = r.text(eye, "lens", ep);
    a.eyeText = r.text(eye, "text", ep);
    a.talk = r.text(o, "talk", path);
    return a;
}

Week readWeek(const Reader &r, const Json &o, const QString &path)
{
    Week w;
    // week is required and must be a number. A float is truncated unless strict.
    w.week = r.requiredInteger(o, "week", path);
    {
        // This check uses find() rather than member(), so a weekEnd that is present but null also
        // fails.
        const auto it = o.find("weekEnd");
        if (it == o.end() || !it->is_number())
            r.fail(Reader::join(path, "weekEnd"), QStringLiteral("required number missing"));
    }
    {
        // Any JSON value gives its text form; an absent key falls back to the number.
        const Json *label = Reader::member(o, "label");
        // o.at("week") cannot throw here, because requiredInteger has already demanded it. A label
        // of 2.0 shows as "2", and week 5 with no label shows as "5".
        w.label = label ? textForm(*label) : textForm(o.at("week"));
    }
    w.title = r.text(o, "title", path);
    if (const Json *slides = r.array(o, "slides", path)) {
        const QString sp = Reader::join(path, "slides");
        for (size_t i = 0; i < slides->size(); ++i) {
            const Json &s = (*slides)[i];
            const QString p = Reader::index(sp, i);
            r.expectObject(s, p);
            Slide slide;
            slide.n = r.requiredInteger(s, "n", p);
            slide.paras = r.textList(s, "paras", p);
            // notes is read only when present, so otherwise slide.notes keeps Slide's own default.
            if (Reader::member(s, "notes"))
                slide.notes = r.text(s, "notes", p);
            w.slides.push_back(std::move(slide));
        }
    }
    // slideCount defaults to the number of slides actually read, e.g. 12 for twelve entries.
    w.slideCount = r.integer(o, "slideCount", path, int(w.slides.size()));
    w.chars = r.integer(o, "chars", path, 0);
    {
        const auto it = o.find("missing");
        // Only a real JSON true sets missing. "true", 1 and null all leave it false.
        w.missing = it != o.end() && it->is_boolean() && it->get<bool>();
    }
    // The lesson is optional. When a is absent or null, w.a keeps its default LessonA.
    if (const Json *a = Reader::member(o, "a")) {
        const QString p = Reader::join(path, "a");
        r.expectObject(*a, p);
        w.a = readLesson(r, *a, p);
    }
    return w;
}

// What is wrong with a file's text, as the tail of a content error, or
// nothing when it parsed.
std::optional<QString> parseProblem(const QByteArray &bytes, Json &out, bool strict = false)
{
    // In strict mode duplicate object keys also become a parse failure. The same limits are handed
    // to describe() to build the message.
    JsonLimits limits;
    limits.rejectDuplicateKeys = strict;
    const auto failure = parseBoundedJson(bytes.begin(), bytes.end(), out, limits);
    if (!failure)
        return std::nullopt;
    return qs(failure->describe(limits));
}

Json parseJson(const QByteArray &bytes, const QString &fileName, bool strict = false)
{
    Json j;
    // A parse problem becomes "file: problem", with the file name put in front of the text
    // describe() gave.
    if (const auto problem = parseProblem(bytes, j, strict))
        throw ContentError(QStringLiteral("%1: %2").arg(fileName, *problem).toStdString());
    return j;
}

Season buildSeason(const Json &root, const QString &fileName, bool strict)
{
    // Root-level keys use an empty path, so their errors read e.g. "s1.json: id: required text
    // missing".
    const Reader r(fileName, strict);
    Season s;
    s.id = r.requiredText(root, "id", {});
    s.name = r.requiredText(root, "name", {});
    s.subtitle = r.text(root, "subtitle", {});
    if (const Json *phases = r.array(root, "phases", {})) {
        for (size_t i = 0; i < phases->size(); ++i) {
            const Json &p = (*phases)[i];
            const QString path = Reader::index(QStringLiteral("phases"), i);
            r.expectObject(p, path);
            Phase ph;
            ph.name = r.requiredText(p, "name", path);
            ph.sub = r.text(p, "sub", path);
            // from and to are both required numbers, read through toInt like every other integer.
            ph.from = r.requiredInteger(p, "from", path);
            ph.to = r.requiredInteger(p, "to", path);
            s.phases.push_back(std::move(ph));
        }
    }
    if (const Json *weeks = r.array(root, "weeks", {})) {
        s.weeks.reserve(weeks->size());
        for (size_t i = 0; i < weeks->size(); ++i) {
            const Json &w = (*weeks)[i];
            const QString path = Reader::index(QStringLiteral("weeks"), i);
            r.expectObject(w, path);
            s.weeks.push_back(readWeek(r, w, path));
        }
    }
    return s;
}

// One season: the main name, or the fallback when the main file cannot be read,
// decoded or is not an object. A failure of the fallback is the one reported,
// unless there is no fallback file: then what is wrong with the main one is.
std::pair<Json, QString> readSeasonFile(const Assets &assets, const QString &main, const QString &fallback,
                                        bool strict)
{
    // Stays empty when the main file cannot be read at all, so the error then names only the
    // fallback.
    std::optional<QString> mainProblem;
    if (const auto bytes = assets.read(QStringLiteral("assets/data/") + main)) {
        Json j;
        mainProblem = parseProblem(*bytes, j, strict);
        if (!mainProblem) {
            // A main file that parses to an array or a scalar is treated like a broken one, and
            // the fallback is tried.
            if (j.is_object())
                return {std::move(j), main};
            mainProblem = QStringLiteral("$: object expected");
        }
    }
    const auto bytes = assets.read(QStringLiteral("assets/data/") + fallback);
    // Example: with s1.json broken and season1.json absent, the error is "s1.json: <problem> (and
    // no season1.json to fall back on)". With both absent it is "season1.json: file missing or
    // unreadable (also tried s1.json)".
    if (!bytes) {
        if (mainProblem)
            throw ContentError(
                QStringLiteral("%1: %2 (and no %3 to fall back on)").arg(main, *mainProblem, fallback).toStdString());
        throw ContentError(QStringLiteral("%1: file missing or unreadable (also tried %2)").arg(fallback, main).toStdString());
    }
    Json j = parseJson(*bytes, fallback, strict);
    if (!j.is_object())
        throw ContentError(QStringLiteral("%1: $: object expected").arg(fallback).toStdString());
    return {std::move(j), fallback};
}

} // namespace

// Counts UTF-16 code units of opening, each choice's sit and options, golden, eyeText, talk,
// mainTitle and steps. Scene names, feedback, insights, cheatsheet and bonus are not counted.
int LessonA::mainChars() const
{
    qsizetype n = 0;
    for (const auto &p : opening)
        n += p.size();
    for (const auto &c : choices) {
        n += c.sit.size();
        for (const auto &o : c.options)
            n += o.size();
    }
    for (const auto &g : golden)
        n += g.size();
    n += eyeText.size() + talk.size() + mainTitle.size();
    for (const auto &s : steps)
        n += s.size();
    return int(n);
}

int LessonA::minutes() const
{
    // Rounds up to whole blocks of 240, then clamps to 3 to 20. 500 gives 739/240 = 3. 100 gives
    // 1, raised to 3. 5000 gives 21, cut to 20.
    const int m = (mainChars() + 239) / 240;
    return std::clamp(m, 3, 20);
}

// Linear search. With repeated week numbers, the first one in file order wins.
const Week *Season::weekByStart(int n) const
{
    for (const auto &w : weeks)
        if (w.week == n)
            return &w;
    return nullptr;
}

// Joins scene, sit, lesson and the options with single spaces. fb and insight are left out.
QString SceneItem::haystack() const
{
    return choice.scene + QLatin1Char(' ') + choice.sit + QLatin1Char(' ') + lesson + QLatin1Char(' ')
           + choice.options.join(QLatin1Char(' '));
}

// Returns the first season with a matching id, or nullptr. Seasons are in load order, the s1 pair
// first.
const Season *Library::season(const QString &id) const
{
    for (const auto &s : seasons)
        if (s.id == id)
            return &s;
    return nullptr;
}

// Always non-strict, unlike loadLibrary, which passes its flag through.
Season parseSeason(const QByteArray &json, const QString &fileName)
{
    const Json root = parseJson(json, fileName);
    if (!root.is_object())
        throw ContentError(QStringLiteral("%1: $: object expected").arg(fileName).toStdString());
    return buildSeason(root, fileName, false);
}

// The root must be an object. An absent or null scenes key gives an empty list.
std::vector<SceneItem> parseScenes(const QByteArray &json, bool strict)
{
    const QString file = QStringLiteral("scenes.json");
    const Json root = parseJson(json, file, strict);
    const Reader r(file, strict);
    r.expectObject(root, {});
    std::vector<SceneItem> out;
    const Json *list = r.array(root, "scenes", {});
    if (!list)
        return out;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json &o = (*list)[i];
        const QString path = Reader::index(QStringLiteral("scenes"), i);
        r.expectObject(o, path);
        SceneItem item;
        // Every scene field is optional, and week defaults to 0.
        item.id = r.text(o, "id", path);
        item.season = r.text(o, "season", path);
        item.week = r.integer(o, "week", path, 0);
        item.lesson = r.text(o, "lesson", path);
        item.choice = readChoice(r, o, path);
        out.push_back(std::move(item));
    }
    return out;
}

Library loadLibrary(const Assets &assets, bool strict)
{
    // Both seasons are read first, so a missing or broken season throws before the scenes file is
    // looked at.
    auto [s1, s1File] = readSeasonFile(assets, QStringLiteral("s1.json"), QStringLiteral("season1.json"), strict);
    auto [s2, s2File] = readSeasonFile(assets, QStringLiteral("s2.json"), QStringLiteral("season2.json"), strict);

    Library lib;
    // With no scenes file at all, the bank stays empty in both modes.
    if (const auto bytes = assets.read(QStringLiteral("assets/data/scenes.json"))) {
        try {
            lib.scenes = parseScenes(*bytes, strict);
        } catch (const ContentError &e) {
            // The program does without a scene bank; an author must hear of it.
            if (strict)
                throw;
            qCInfo(lcContent) << "scene list unusable, scene bank stays empty:" << e.what();
        }
    }

    // Only the first season's generatedAt is checked. It may be absent, but a null or a number
    // throws, because find() sees null as present.
    if (const auto it = s1.find("generatedAt"); it != s1.end() && !it->is_string())
        throw ContentError(QStringLiteral("%1: generatedAt: text expected").arg(s1File).toStdString());

    // Seasons are built in a fixed order: seasons[0] comes from the s1 pair and seasons[1] from
    // the s2 pair.
    lib.seasons.push_back(buildSeason(s1, s1File, strict));
    lib.seasons.push_back(buildSeason(s2, s2File, strict));
    return lib;
}

// Expects {season: {week: {"hard": {char: note}}}}. Any failure returns an empty Phonetics,
// dropping whatever was already filled in. It also writes "phonetics.json: ..." to problem when
// that pointer is non-null.
Phonetics Phonetics::fromJson(const QByteArray &bytes, QString *problem, bool strict)
{
    Phonetics out;
    const auto failed = [problem](const QString &what) {
        if (problem)
            *problem = QStringLiteral("phonetics.json: ") + what;
        return Phonetics{};
    };
    // Any std::exception raised while parsing or walking becomes a problem text instead of
    // escaping to the caller.
    try {
        Json root;
        JsonLimits limits;
        limits.rejectDuplicateKeys = strict;
        if (const auto failure = parseBoundedJson(bytes.begin(), bytes.end(), root, limits))
            return failed(qs(failure->describe(limits)));
        if (!root.is_object())
            return failed(QStringLiteral("$: object expected"));
        for (const auto &[sid, weeks] : root.items()) {
            if (!weeks.is_object())
                return failed(qs(sid) + QStringLiteral(": object expected"));
            auto &seasonTable = out.table[qs(sid)];
            for (const auto &[wk, entry] : weeks.items()) {
                const QString path = qs(sid) + QLatin1Char('.') + qs(wk);
                if (!entry.is_object())
                    return failed(path + QStringLiteral(": object expected"));
                // The week gets a table even when hard is absent or null, so such weeks exist with
                // no entries.
                auto &weekTable = seasonTable[qs(wk)];
                const auto hard = entry.find("hard");
                if (hard == entry.end() || hard->is_null())
                    continue;
                if (!hard->is_object())
                    return failed(path + QStringLiteral(".hard: object expected"));
                // Each note, of any JSON type, is stored as its textForm, so 3 becomes "3".
                for (const auto &[ch, note] : hard->items())
                    weekTable.insert(qs(ch), textForm(note));
            }
        }
    } catch (const std::exception &e) {
        return failed(qs(e.what()));
    }
    return out;
}

Phonetics Phonetics::load(const Assets &assets, QString *problem, bool strict)
{
    // A missing file is not a problem: the result is empty and problem is left untouched.
    const auto bytes = assets.read(QStringLiteral("assets/data/phonetics.json"));
    return bytes ? fromJson(*bytes, problem, strict) : Phonetics{};
}

// Sums the notes over all seasons and weeks. Weeks without hard add nothing.
int Phonetics::entryCount() const
{
    int n = 0;
    for (const auto &weeks : table)
        for (const auto &chars : weeks)
            n += int(chars.size());
    return n;
}

} // namespace quorvel
