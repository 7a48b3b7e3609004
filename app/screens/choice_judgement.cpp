/*
 * Holds one scene judgement and the learner's current pick, and keeps its option-row model in step
 * with them. setChoice and pick both change state and then call refresh, which rebuilds the rows
 * and emits changed. The verdict, colours, feedback, insight and retry hint are derived from the
 * choice and the pick on each read.
 */
#include "screens/choice_judgement.h"

namespace quorvel {

ChoiceJudgement::ChoiceJudgement(QObject *parent) : QObject(parent), m_options(this) {}

void ChoiceJudgement::setChoice(const SceneChoice &choice, int index, const QString &title)
{
    m_choice = choice;
    // Without a title the tag counts from 1, so index 0 of scene X gives "場景判斷 1 · X".
    m_tag = title.isEmpty() ? QStringLiteral("場景判斷 %1 · %2").arg(index + 1).arg(choice.scene) : title;
    m_picked.reset();
    refresh();
}

void ChoiceJudgement::pick(int option)
{
    // An out-of-range index leaves the previous pick and the rows untouched.
    if (option < 0 || option >= m_choice.options.size())
        return;
    m_picked = option;
    refresh();
}

bool ChoiceJudgement::fits() const
{
    // An ok outside the option range can never equal a pick, so such a judgement never fits.
    return m_picked && *m_picked == m_choice.ok;
}

QString ChoiceJudgement::verdict() const
{
    if (!m_picked)
        return {};
    return fits() ? QStringLiteral("✓ 適配了天性") : QStringLiteral("✗ 與天性錯位");
}

QColor ChoiceJudgement::verdictColor() const
{
    return QColor::fromRgba(fits() ? kFitColor : kMissColor);
}

QColor ChoiceJudgement::verdictFill() const
{
    return QColor::fromRgba(fits() ? kFitFill : kMissFill);
}

QString ChoiceJudgement::feedback() const
{
    if (!m_picked || *m_picked >= m_choice.fb.size())
        return {};
    return m_choice.fb.at(*m_picked);
}

QString ChoiceJudgement::insight() const
{
    if (!fits() || m_choice.insight.isEmpty())
        return {};
    return QStringLiteral("💡 ") + m_choice.insight;
}

QString ChoiceJudgement::retryHint() const
{
    if (!m_picked || fits())
        return {};
    return QStringLiteral("再想想別的開口方式——");
}

void ChoiceJudgement::refresh()
{
    std::vector<ChoiceOptionRow> rows;
    rows.reserve(size_t(m_choice.options.size()));
    for (int i = 0; i < m_choice.options.size(); ++i) {
        ChoiceOptionRow r;
        r.index = i;
        r.label = m_choice.options.at(i);
        // Comparing an empty optional with an int is false, so no row is marked before a pick.
        r.marked = m_picked == i;
        if (r.marked) {
            r.markColor = verdictColor();
            r.markFill = verdictFill();
            r.outlineWidth = 1.5;
            // Only a fitting pick is drawn strong.
            r.strong = fits();
        }
        // Accessible names count from 1, and the picked row also carries the verdict, e.g. "選項
        // 2：…（已選，✓ 適配了天性）".
        r.accessibleName = QStringLiteral("選項 %1：%2").arg(i + 1).arg(r.label);
        if (r.marked)
            r.accessibleName += QStringLiteral("（已選，") + verdict() + QStringLiteral("）");
        rows.push_back(std::move(r));
    }
    m_options.setRows(std::move(rows));
    Q_EMIT changed();
}

} // namespace quorvel
