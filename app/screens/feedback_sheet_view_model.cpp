/*
 * Drives the feedback sheet. open resets the fields and starts a coroutine that flushes the
 * offline queue, and submit starts another that sends the report. Each opening and each close
 * bumps a generation counter. A coroutine captures that counter when it starts, and after its
 * await it drops the result if the sheet has since closed or reopened, or if the view-model is
 * gone. The submitting flag blocks a second submit until the answer arrives.
 */
#include "screens/feedback_sheet_view_model.h"

#include "services/entitlement.h"
#include "services/feedback_service.h"
#include "ui/session.h"
#include "ui/transient_messages.h"

#include <QPointer>
#include <algorithm>

namespace quorvel {

FeedbackSheetViewModel::FeedbackSheetViewModel(QObject *parent) : ScreenViewModel(parent)
{
    rebuild();
}

FeedbackSheetViewModel::FeedbackSheetViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    rebuild();
}

QStringList FeedbackSheetViewModel::kindLabels() const
{
    QStringList out;
    for (FeedbackKind k : FeedbackService::allKinds())
        out << FeedbackService::chipLabel(k);
    return out;
}

QString FeedbackSheetViewModel::hint() const
{
    // An m_kind outside the list falls back to FeedbackKind::Other through value() with a default.
    return FeedbackService::inputHint(FeedbackService::allKinds().value(m_kind, FeedbackKind::Other));
}

QString FeedbackSheetViewModel::flushedLine() const
{
    if (m_flushed <= 0)
        return {};
    return QStringLiteral("（已自動補交你之前離線提交的 %1 條反饋，謝謝！）").arg(m_flushed);
}

QString FeedbackSheetViewModel::buttonText() const
{
    return m_submitting ? QStringLiteral("提交中…") : QStringLiteral("提交反饋");
}

int FeedbackSheetViewModel::maxLength() const
{
    return FeedbackService::kMaxDetail;
}

QString FeedbackSheetViewModel::counter() const
{
    return QStringLiteral("%1/%2").arg(m_text.size()).arg(FeedbackService::kMaxDetail);
}

std::optional<QString> FeedbackSheetViewModel::token() const
{
    if (!m_withLogin || !session())
        return std::nullopt;
    return session()->account().token();
}

void FeedbackSheetViewModel::open(int kind, const QString &sectionId, const QString &stageId, bool withLogin)
{
    ++m_generation;
    // The kind is clamped into the kinds list, so with four kinds an index of 9 selects 3 and -2
    // selects 0.
    m_kind = std::clamp(kind, 0, int(FeedbackService::allKinds().size()) - 1);
    m_text.clear();
    m_sectionId = sectionId;
    m_stageId = stageId;
    m_withLogin = withLogin;
    m_submitting = false;
    m_flushed = 0;
    Q_EMIT changed();
    // Without a session there is no service to flush, so the sheet opens with no flushed line.
    if (session())
        _flushOnOpen(m_generation);
}

void FeedbackSheetViewModel::closed()
{
    // The submitting flag is reset here because a pending _submit returns early on the stale
    // generation and never clears it.
    ++m_generation;
    m_submitting = false;
}

void FeedbackSheetViewModel::selectKind(int index)
{
    if (index < 0 || index >= FeedbackService::allKinds().size() || index == m_kind)
        return;
    m_kind = index;
    Q_EMIT changed();
}

void FeedbackSheetViewModel::setText(const QString &text)
{
    // Text past kMaxDetail is cut rather than refused, so a longer paste keeps only its first
    // kMaxDetail characters.
    const QString limited = text.left(FeedbackService::kMaxDetail);
    if (limited == m_text)
        return;
    m_text = limited;
    Q_EMIT changed();
}

void FeedbackSheetViewModel::submit()
{
    if (m_submitting || !session())
        return;
    m_submitting = true;
    Q_EMIT changed();
    _submit(m_generation);
}

QCoro::Task<void> FeedbackSheetViewModel::_flushOnOpen(quint64 generation)
{
    // Everything needed is read before the await. The QPointer tells afterwards whether this
    // object still exists before any member is touched.
    QPointer<FeedbackSheetViewModel> self(this);
    FeedbackService &service = session()->feedback();
    const QString baseUrl = session()->account().baseUrl();
    const std::optional<QString> login = token();
    const int count = co_await service.flushPending(baseUrl, login);
    if (!self || generation != m_generation || count <= 0)
        co_return;
    m_flushed = count;
    Q_EMIT changed();
}

QCoro::Task<void> FeedbackSheetViewModel::_submit(quint64 generation)
{
    QPointer<FeedbackSheetViewModel> self(this);
    FeedbackService &service = session()->feedback();
    const QString baseUrl = session()->account().baseUrl();
    const FeedbackKind kind = FeedbackService::allKinds().value(m_kind, FeedbackKind::Other);
    // Empty section and stage ids go out as absent, not as empty strings.
    const std::optional<QString> section = m_sectionId.isEmpty() ? std::nullopt : std::optional<QString>(m_sectionId);
    const std::optional<QString> stage = m_stageId.isEmpty() ? std::nullopt : std::optional<QString>(m_stageId);
    const std::optional<QString> login = token();
    const QString text = m_text;
    const FeedbackResult result = co_await service.submit(baseUrl, text, kind, section, stage, login);
    // The sheet was closed meanwhile: nothing more to show.
    if (!self || generation != m_generation)
        co_return;
    m_submitting = false;
    Q_EMIT changed();
    TransientMessages::instance().show(result.message);
    if (result.ok)
        Q_EMIT closeRequested();
}

} // namespace quorvel
