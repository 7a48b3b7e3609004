/*
 * Free functions turn course content and the learner's records into the plain card values the
 * lesson views bind to. Each builds a fresh value from its arguments and keeps no state. The ones
 * that show progress read AppState, and slideCard also takes an Annotator and the asset store for
 * its paragraphs and images.
 */
#include "screens/lesson_cards.h"

#include "platform/assets.h"
#include "records/app_state.h"
#include "records/reflection_logic.h"

namespace quorvel {

SlideCardData slideCard(const Slide &slide, const Annotator &annotate, const Assets *assets)
{
    SlideCardData c;
    c.deep = slide.isDeepScript();
    // A deep-learning script gets a fixed label, and any other slide is labelled by its number, so
    // slide 3 becomes "P3".
    c.label = c.deep ? QStringLiteral("深度學習稿") : QStringLiteral("P") + QString::number(slide.n);
    c.paras.reserve(size_t(slide.paras.size()));
    for (qsizetype i = 0; i < slide.paras.size(); ++i) {
        ParaRow r = paraRow(slide.paras.at(i), int(i), c.deep, annotate);
        if (r.kind == QLatin1String("image")) {
            // Only a path inside the shipped assets becomes an address; any other draws nothing.
            if (assets && isShippedImagePath(r.imagePath))
                r.image = assets->url(r.imagePath);
            else
                r.kind = QStringLiteral("none");
        }
        c.paras.push_back(std::move(r));
    }
    // A slide without notes yields an empty string, which hasNotes reports as no notes.
    c.notes = slide.notes.value_or(QString());
    return c;
}

ActionCardData actionCard(const LessonA &body, const QString &seasonId, int week, const AppState &app,
                          const QColor &quiet)
{
    ActionCardData c;
    c.seasonId = seasonId;
    c.week = week;
    c.mainTitle = body.mainTitle;
    for (qsizetype i = 0; i < body.steps.size(); ++i)
        c.steps.push_back({QString::number(i + 1) + QStringLiteral(". "), body.steps.at(i)});
    c.bonusTitle = body.bonusTitle;
    // Bonus text without a bonus title is dropped.
    if (!c.bonusTitle.isEmpty())
        c.bonusText = body.bonusText;
    // The punch count sets three fields. With 0 of 7 days, the text reads "已打卡 0 / 7 天", the
    // colour is the caller's quiet one, and the button offers the first day with no colour of its
    // own. From 1 day on, both colours turn green.
    const int d = app.punchDays(seasonId, week);
    c.punchText = QStringLiteral("已打卡 %1 / %2 天").arg(d).arg(body.checkin.days);
    c.punchColor = d >= 1 ? QColor::fromRgba(kGreen) : quiet;
    c.buttonText = d == 0 ? QStringLiteral("第一天打卡") : QStringLiteral("繼續打卡");
    c.buttonColor = d == 0 ? QColor() : QColor::fromRgba(kGreen);
    return c;
}

ExtrasCardData extrasCard(const LessonA &body)
{
    ExtrasCardData c;
    c.showCheatSheet = !body.cheatsheet.isEmpty() || !body.speedtips.isEmpty();
    for (const QString &t : body.speedtips) {
        const SpeedTip s = splitSpeedTip(t);
        c.speedTips.push_back({s.head, s.ends, s.tip});
    }
    // The cheat sheet lines only when there are no speed tips.
    if (body.speedtips.isEmpty())
        c.cheatLines = body.cheatsheet;
    c.showEye = !body.eyeText.isEmpty();
    c.eyeTag = QStringLiteral("栩岸之眼");
    if (!body.lens.isEmpty())
        c.eyeTag += QStringLiteral(" · ") + body.lens;
    c.eyeText = body.eyeText;
    c.talk = body.talk;
    return c;
}

FoldedCardData foldedCard(const LessonA &body, const std::vector<Slide> &slides, const QString &deckKey)
{
    FoldedCardData c;
    // The deck key plus "#deep" names the deep-reading text, apart from the deck's own key.
    c.deepKey = deckKey + QStringLiteral("#deep");
    c.needToKnow = parasColumn(body.needtoknow);
    c.misconceptionsGiven = !body.misconceptions.isEmpty();
    c.misconceptionRows = parasColumn(body.misconceptions);
    for (const Slide &s : slides) {
        if (s.isDeepScript())
            continue;
        c.pages.push_back({QStringLiteral("第 %1 頁").arg(s.n), parasColumn(s.paras)});
    }
    // The count covers courseware pages only, since deep scripts were skipped above.
    c.pagesTitle = QStringLiteral("課件原文（%1 頁 · 已摺疊）").arg(c.pages.size());
    return c;
}

std::optional<ReviewCardData> reviewCard(const AppState &app, const QString &seasonId)
{
    const Season *season = app.library().season(seasonId);
    if (!season)
        return std::nullopt;
    int total = 0;
    for (const Week *w : app.validWeeks(*season))
        total += app.punchDays(seasonId, w->week);
    // A season with no check-in day across all its valid weeks gets no review card.
    if (total == 0)
        return std::nullopt;
    const Garden g = app.gardenOf(*season);
    ReviewCardData c;
    c.bloomed = QString::number(g.bloomed);
    c.learned = QString::number(g.sprouted);
    c.total = QString::number(total);
    const auto triggers = app.seasonTriggers(*season);
    if (!triggers.empty())
        c.triggers = QStringLiteral("最常觸發的場景：") + describeTriggers(triggers);
    return c;
}

} // namespace quorvel
