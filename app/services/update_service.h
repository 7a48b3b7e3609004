#pragma once
// UpdateService: asks the service whether a newer package exists for the
// running version, downloads it and hands it to the system's installer. It
// publishes where it stands as three observable values (phase, progress,
// message) that the update screen follows.
//
// A package is code that will be run, so it is taken only over https (or
// from the loopback reference service) and only when the whole file matches
// the SHA-256 digest the service announced with the offer. It is written
// under a temporary name and renamed once complete and checked; a download
// that broke off resumes where it stopped.

#include "platform/file_system.h"
#include "platform/http_client.h"
#include "platform/url_launcher.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// The update the service offered.
struct UpdateInfo {
    Q_GADGET
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString notes MEMBER notes)
public:
    QString version;   // without a leading "v"
    QString url;       // absolute address of the package
    QString notes;     // release notes, may be empty
    QString sha256;    // lower-case hex digest of the package, as announced; empty when none was
    bool operator==(const UpdateInfo &) const = default;
};

class UpdateService : public QObject {
    Q_OBJECT
    Q_PROPERTY(UpdatePhase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
public:
    enum class UpdatePhase { Idle, Checking, UpToDate, Available, Downloading, Ready, Error };
    Q_ENUM(UpdatePhase)

    struct Deps {
        std::function<std::shared_ptr<HttpClient>()> http;
        std::function<std::shared_ptr<FileSystem>()> files;
        // Hands a downloaded package to the system's installer; a message
        // when that did not work.
        std::function<std::optional<QString>(const QString &path)> openPackage;
        // Named in the check: "linux", "windows".
        QString platform = runningPlatform();
    };

    explicit UpdateService(Deps deps, QObject *parent = nullptr);

    static QString runningPlatform();
    // The package's file name for an offer: quorvel_<version>.<extension>.
    static QString packageFileName(const UpdateInfo &info);
    // Whether a package may be fetched from this address.
    static bool isTrustedPackageUrl(const QUrl &url);
    // The desktop's way to hand a package to its installer: on Windows an
    // .exe is run, anything else (a .deb, an .msi) goes to the system's
    // handler for its type.
    static std::optional<QString> openWithSystem(UrlLauncher &launcher, const QString &path);

    // Never throw; failures end in phase Error with a message.
    QCoro::Task<std::optional<UpdateInfo>> check(QString baseUrl, QString version);
    QCoro::Task<std::optional<QString>> download(UpdateInfo info);
    QCoro::Task<void> install();

    UpdatePhase phase() const { return m_phase; }
    double progress() const { return m_progress; }
    const QString &message() const { return m_message; }
    const std::optional<UpdateInfo> &info() const { return m_info; }
    const std::optional<QString> &apkPath() const { return m_apkPath; }

    // Time allowed for the service to answer; the transfer itself is not limited.
    std::chrono::milliseconds connectTimeout{15000};

Q_SIGNALS:
    void phaseChanged();
    void progressChanged();
    void messageChanged();

private:
    void setPhase(UpdatePhase phase);
    void setProgress(double progress);
    void setMessage(const QString &message);
    void fail(const QString &message);
    QCoro::Task<bool> matchesDigest(QString path, QString sha256);

    Deps m_deps;
    UpdatePhase m_phase = UpdatePhase::Idle;
    double m_progress = 0.0;
    QString m_message;
    std::optional<UpdateInfo> m_info;
    std::optional<QString> m_apkPath;
    std::optional<UpdateInfo> m_apkInfo;   // the offer m_apkPath was downloaded for
    bool m_downloading = false;
};

} // namespace quorvel
