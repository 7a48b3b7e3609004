/*
 * Mirrors the update service's state for the update screen. The constructors connect to the
 * service's phase, progress and message signals and build once. recompute turns the current phase
 * into a title, an icon, progress figures and at most one action, and start and act pass the
 * user's requests back to the service. The running version is read once from the platform's app
 * info and is sent with every check. Without a session, follow, start and act do nothing.
 */
#include "screens/update_view_model.h"

#include "platform/platform.h"
#include "services/entitlement.h"
#include "services/update_service.h"
#include "ui/session.h"

#include <cmath>

namespace quorvel {

using Phase = UpdateService::UpdatePhase;

// Builds once right away, so the screen shows the service's current phase before any signal
// arrives.
UpdateViewModel::UpdateViewModel(QObject *parent) : ScreenViewModel(parent)
{
    follow();
    rebuild();
}

UpdateViewModel::UpdateViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    follow();
    rebuild();
}

void UpdateViewModel::follow()
{
    if (!session())
        return;
    // Without app info the version stays empty: it shows as "v…" and checks send an empty version.
    if (const auto info = session()->platform().appInfo)
        m_version = info->version();
    UpdateService &service = session()->update();
    // All three signals lead to the same full rebuild, so every property is refreshed even when
    // only the progress moved.
    for (auto signal : {&UpdateService::phaseChanged, &UpdateService::progressChanged, &UpdateService::messageChanged})
        connect(&service, signal, this, &UpdateViewModel::rebuild);
}

QString UpdateViewModel::infoPoints() const
{
    return QStringLiteral("· 每次冷啓動時會自動檢查新版本，六小時內最多一次\n"
                          "· 下載完成後會打開系統安裝程式，按「安裝」即可原地升級\n"
                          "· 原地升級會保留你的學習進度與筆記\n"
                          "· 安裝包只從澄禾自己的服務器下載");
}

void UpdateViewModel::recompute(Session &session)
{
    const UpdateService &service = session.update();
    m_versionSubtitle = (m_version.isEmpty() ? QStringLiteral("v…") : QStringLiteral("v") + m_version)
                        + QStringLiteral(" · 澄禾 雙季 97 課");
    const Phase phase = service.phase();
    m_busy = phase == Phase::Checking;
    m_isError = phase == Phase::Error;
    m_message = service.message();
    m_showProgress = phase == Phase::Downloading;
    m_progress = service.progress();
    // Progress is a fraction rounded to a whole percent: 0.456 gives "46%".
    m_percentText = QStringLiteral("%1%").arg(std::lround(service.progress() * 100));
    m_notesText = phase == Phase::Available && service.info()
                      ? QStringLiteral("更新內容：\n") + service.info()->notes
                      : QString();
    // These defaults keep the re-check button for Idle, Checking, UpToDate and Error. Available
    // and Ready replace it with a filled button, and Downloading clears the text and icon so
    // hasAction turns false.
    m_actionFilled = false;
    m_actionText = QStringLiteral("重新檢查");
    m_actionIcon = QStringLiteral("update");
    switch (phase) {
    case Phase::Idle:
        m_phaseTitle = QStringLiteral("待檢查");
        m_phaseIcon = QStringLiteral("update");
        break;
    case Phase::Checking:
        m_phaseTitle = QStringLiteral("檢查更新中");
        m_phaseIcon = QString();   // a small progress indicator instead
        break;
    case Phase::UpToDate:
        m_phaseTitle = QStringLiteral("已是最新版本");
        m_phaseIcon = QStringLiteral("check");
        break;
    case Phase::Available:
        m_phaseTitle = QStringLiteral("發現新版本");
        m_phaseIcon = QStringLiteral("download");
        m_actionFilled = true;
        m_actionText = QStringLiteral("下載更新");
        m_actionIcon = QStringLiteral("download");
        break;
    case Phase::Downloading:
        m_phaseTitle = QStringLiteral("正在下載");
        m_phaseIcon = QStringLiteral("cloud_download");
        m_actionText.clear();
        m_actionIcon.clear();
        break;
    case Phase::Ready:
        m_phaseTitle = QStringLiteral("準備安裝");
        m_phaseIcon = QStringLiteral("download");
        m_actionFilled = true;
        m_actionText = QStringLiteral("立即安裝");
        m_actionIcon = QStringLiteral("check");
        break;
    case Phase::Error:
        m_phaseTitle = QStringLiteral("出了點問題");
        m_phaseIcon = QStringLiteral("error");
        break;
    }
}

void UpdateViewModel::start()
{
    if (!session())
        return;
    session()->update().check(session()->account().baseUrl(), m_version);
}

void UpdateViewModel::act()
{
    if (!session())
        return;
    UpdateService &service = session()->update();
    // Follows recompute's buttons: Available downloads the advertised version if its info is
    // known, Ready installs, Downloading does nothing, and every other phase, Checking included,
    // checks again.
    switch (service.phase()) {
    case Phase::Available:
        if (service.info())
            service.download(*service.info());
        break;
    case Phase::Ready:
        service.install();
        break;
    case Phase::Downloading:
        break;
    default:
        service.check(session()->account().baseUrl(), m_version);
        break;
    }
}

} // namespace quorvel
