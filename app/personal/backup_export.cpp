#include "personal/backup_export.h"

#include "personal/logging.h"

#include <QDir>
#include <QSaveFile>

namespace quorvel {

BackupWriteResult writeBackupFile(const QString &dir, const QString &fileName, const QString &text)
{
    BackupWriteResult r;
    r.path = QDir(dir).filePath(fileName);
    if (dir.isEmpty()) {
        r.error = QStringLiteral("找不到本機的文檔文件夾");
        return r;
    }
    if (!QDir().mkpath(dir)) {
        r.error = QStringLiteral("無法創建文件夾 ") + QDir::toNativeSeparators(dir);
        return r;
    }
    // QSaveFile writes a temporary file in the same folder and renames it over
    // the target on commit (after flushing it to disk).
    QSaveFile f(r.path);
    if (!f.open(QIODevice::WriteOnly)) {
        r.error = f.errorString();
        return r;
    }
    // A file that already exists lends its permissions to the new one; the
    // export is the learner's own writing, so it is private either way.
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qCWarning(lcPersonal) << "export: could not make the file private:" << f.errorString();
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size()) {
        r.error = f.errorString();
        f.cancelWriting();
        return r;
    }
    if (!f.commit()) {
        r.error = f.errorString();
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace quorvel
