/*
 * Drives one scene-judgement card. It holds the current choice and the learner's pick, derives the
 * heading, verdict texts and colours from them, and rebuilds the option rows. Every change of
 * choice, pick or theme goes through refresh, which replaces the rows and emits changed so every
 * derived property is read again. A card is filled either by setChoice directly or by setSceneId,
 * which looks the scene up in the library. recompute does nothing, because the owner rebuilds the
 * card.
 */
#include "screens/choice_card_view_model.h"

#include "content/content.h"
#include "records/app_state.h"
#include "ui/session.h"
#include "ui/theme_controller.h"

namespace quorvel {

// Delegates to the session constructor with Session::current(), giving QML a constructor that
// takes only a parent.
ChoiceCardViewModel::ChoiceCardViewModel(QObject *parent) : ChoiceCardViewModel(Session::current(), parent) {}

ChoiceCardViewModel::ChoiceCardViewModel(Session *session, QObject *parent)
    : ScreenViewModel(session, RebuiltByOwner{}, parent)
{
    // The plain options take their outline and fill from the theme.
    connect(&ThemeController::instance(), &ThemeController::changed, this, &ChoiceCardViewModel::refresh);
}

void ChoiceCardViewModel::setChoice(const SceneChoice &choice, int index, const QString &title)
{
    m_choice = choice;
    m_index = index;
    m_title = title;
    // A new choice always starts unanswered.
    m_picked.reset();
    // Without a title the heading counts from 1. For example, index 2 gives "場景判斷 3 · " followed
    // by the scene.
    m_heading = !title.isEmpty() ? title
                                 : QStringLiteral("場景判斷 %1 · ").arg(index + 1) + choice.scene;
    refresh();
}

void ChoiceCardViewModel::setSceneId(const QString &id)
{
    // An unchanged id does nothing, so binding the same id again keeps the current pick.
    if (id == m_sceneId)
        return;
    m_sceneId = id;
    const AppState *a = app();
    // Without an app state the id is stored, but the card is left as it was.
    if (!a)
        return;
    for (const SceneItem &item : a->library().scenes) {
        if (item.id == id) {
            setChoice(item.choice, 0, QStringLiteral("這一刻 · 開口練習"));
            return;
        }
    }
    // An id that matches no scene empties the card, leaving no heading, no situation and no option
    // rows.
    m_choice.reset();
    m_heading.clear();
    refresh();
}

void ChoiceCardViewModel::recompute(Session &) {}

void ChoiceCardViewModel::pick(int option)
{
    // Out-of-range indexes, and picks made before any choice is set, are ignored. Picking the same
    // option again just refreshes.
    if (!m_choice || option < 0 || option >= m_choice->options.size())
        return;
    m_picked = option;
    refresh();
}

QString ChoiceCardViewModel::situation() const
{
    return m_choice ? m_choice->sit : QString();
}

bool ChoiceCardViewModel::fits() const
{
    // An "ok" that names no option means no option fits.
    return m_choice && m_picked && *m_picked == m_choice->ok;
}

QString ChoiceCardViewModel::verdict() const
{
    if (!m_picked)
        return {};
    return fits() ? QStringLiteral("✓ 適配了天性") : QStringLiteral("✗ 與天性錯位");
}

QColor ChoiceCardViewModel::verdictColor() const
{
    // Before a pick, fits() is false, so the miss colours are reported; only the verdict text is
    // empty then.
    return QColor::fromRgba(fits() ? kFitColor : kMissColor);
}

QColor ChoiceCardViewModel::verdictFill() const
{
    return QColor::fromRgba(fits() ? kFitFill : kMissFill);
}

QString ChoiceCardViewModel::feedback() const
{
    // Feedback is looked up by option index. A pick beyond the feedback list yields empty text.
    if (!m_choice || !m_picked || *m_picked >= m_choice->fb.size())
        return {};
    return m_choice->fb.at(*m_picked);
}

QString ChoiceCardViewModel::insight() const
{
    // fits() is only true when a choice exists, so m_choice is dereferenced only when set.
    if (!fits() || m_choice->insight.isEmpty())
        return {};
    return QStringLiteral("💡 ") + m_choice->insight;
}

QString ChoiceCardViewModel::nudge() const
{
    return m_picked && !fits() ? QStringLiteral("再想想別的開口方式——") : QString();
}

QString ChoiceCardViewModel::prompt() const
{
    return m_choice && !m_picked ? QStringLiteral("如果是你，第一句話會說——") : QString();
}

void ChoiceCardViewModel::refresh()
{
    std::vector<ChoiceOptionRow> rows;
    if (m_choice) {
        const ThemeController &theme = ThemeController::instance();
        // Theme colours are read on each refresh, and the theme connection triggers one, so
        // unpicked rows follow a theme switch.
        const QColor plainOutline = theme.role(QStringLiteral("outlineVariant"));
        const QColor plainFill = theme.role(QStringLiteral("surfaceContainerLowest"));
        for (qsizetype i = 0; i < m_choice->options.size(); ++i) {
            ChoiceOptionRow r;
            r.text = m_choice->options.at(i);
            r.picked = m_picked && *m_picked == i;
            if (r.picked) {
                // With ok = 1, picking 1 gives the fit outline and fill at weight 700. Picking 0
                // instead gives the miss colours at weight 500.
                const bool ok = i == m_choice->ok;
                r.outline = QColor::fromRgba(ok ? kFitColor : kMissColor);
                r.outlineWidth = 1.5;
                r.fill = QColor::fromRgba(ok ? kFitFill : kMissFill);
                r.weight = ok ? 700 : 500;
                // Text on a pale verdict fill uses the fixed dark colour rather than the theme's.
                r.textColor = QColor::fromRgba(kOnPaleFill);
                r.accessibleName = r.text + QStringLiteral("（已選）");
            } else {
                r.outline = plainOutline;
                r.fill = plainFill;
                r.textColor = theme.role(QStringLiteral("onSurface"));
                r.accessibleName = r.text;
            }
            rows.push_back(std::move(r));
        }
    }
    // The whole row list is replaced on every refresh.
    m_options.setRows(std::move(rows));
    Q_EMIT changed();
}

} // namespace quorvel
