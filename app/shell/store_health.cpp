/*
 * Turns the store's write-health reports into at most one failing message per outage and one
 * recovered message after it, while logging every failure.
 */
#include "shell/store_health.h"
#include "shell/logging.h"

namespace quorvel {

QString StoreHealthNotice::failingText()
{
    return QStringLiteral("學習記錄暫時存不進本機，你的更改已保留在內存中，恢復可寫後會自動保存，請先不要關閉程式");
}

QString StoreHealthNotice::recoveredText()
{
    return QStringLiteral("學習記錄已重新保存到本機");
}

void StoreHealthNotice::operator()(WriteHealth health, const QString &detail)
{
    switch (health) {
    case WriteHealth::Failing:
        qCWarning(lcApp) << "learner data cannot be written:" << detail;
        if (m_told)
            return;
        m_told = true;
        m_show(failingText(), kFailingMs);
        return;
    case WriteHealth::Recovered:
        // A recovery with no failure message shown before it stays silent.
        if (!m_told)
            return;
        m_told = false;
        m_show(recoveredText(), kRecoveredMs);
        return;
    }
}

} // namespace quorvel
