// How the service tells Chinese from other languages and a voice's gender
// from what the engine reports about it.
#include "read_aloud/tts_service.h"
#include "read_aloud/tts_voices.h"

namespace quorvel {

namespace {

// Voice-name hints of gender, tested in this order.
const char *const kFemaleWords[] = {"female", "woman", "girl", "#f", "-f-", "f_", "fff", "女聲", "婷婷", "美玲", "曉曉"};
// The female list is searched first, which matters because "female" contains "male": a name such
// as "zh-female-1" matches "female" in the first loop and never reaches this list.
const char *const kMaleWords[] = {"male", "man", "boy", "#m", "-m-", "m_", "hhh", "男聲", "雲飛", "康明", "小軍"};

// Only ASCII letters, digits and the underscore count, so a Chinese character or a hyphen after
// the prefix still ends the word.
bool isAsciiWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// `^prefix\b` with an ASCII word boundary.
bool startsWithWord(const QString &t, QLatin1StringView prefix)
{
    // Examples: "zh-cn" has '-' after "zh" and passes, "zhuang" has 'u' there and fails, and "zh"
    // alone passes because nothing follows it.
    return t.startsWith(prefix) && (t.size() == prefix.size() || !isAsciiWordChar(t.at(prefix.size())));
}

} // namespace

// Any other gender string, or none, ranks 2, so it sorts with the unknown voices.
int voiceGenderRank(const std::optional<QString> &g)
{
    if (g == QLatin1String("female"))
        return 0;
    if (g == QLatin1String("male"))
        return 1;
    return 2;
}

// ---- TtsVoice ---------------------------------------------------------------

QVariantMap TtsVoice::toArgs() const
{
    // The gender is left out, so the engine selects the voice by name and locale only.
    return {{QStringLiteral("name"), name}, {QStringLiteral("locale"), locale}};
}

QString TtsVoice::label() const
{
    if (gender == QLatin1String("male"))
        return QStringLiteral("男聲 · ") + name;
    if (gender == QLatin1String("female"))
        return QStringLiteral("女聲 · ") + name;
    return name;
}

std::optional<QString> TtsService::_langKeyOfStatic(const QString &text)
{
    // The text is trimmed and lowered first, so " zh-TW " becomes "zh-tw" and matches the "zh"
    // word; "cmn-Hans-CN" matches through "cmn".
    const QString t = text.trimmed().toLower();
    if (startsWithWord(t, QLatin1StringView("zh")) || startsWithWord(t, QLatin1StringView("cmn")))
        return QStringLiteral("zh");
    if (t.contains(QLatin1String("chinese")))
        return QStringLiteral("zh");
    // Chinese is tested first, so text naming both languages gives "zh". The "en" test is a plain
    // prefix with no word boundary, unlike the Chinese one.
    if (t.startsWith(QLatin1String("en")) || t.contains(QLatin1String("english")))
        return QStringLiteral("en");
    return std::nullopt;
}

std::optional<QString> TtsService::_genderOfVoice(const QVariantMap &item, const QString &name)
{
    // A reported gender counts only when it is exactly "male" or "female" after lowering; any
    // other value falls through to the name hints.
    const QString g = item.value(QStringLiteral("gender")).toString().toLower();
    if (g == QLatin1String("male") || g == QLatin1String("female"))
        return g;
    const QString n = name.toLower();
    for (const char *w : kFemaleWords)
        if (n.contains(QString::fromUtf8(w)))
            return QStringLiteral("female");
    for (const char *w : kMaleWords)
        if (n.contains(QString::fromUtf8(w)))
            return QStringLiteral("male");
    // These two are tried only after both word lists have failed.
    if (n.contains(QLatin1String("htm")))
        return QStringLiteral("female");
    if (n.contains(QLatin1String("htz")))
        return QStringLiteral("male");
    return std::nullopt;
}

} // namespace quorvel
