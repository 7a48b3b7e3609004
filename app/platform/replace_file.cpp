/*
 * Replaces a file's contents atomically: on Unix through a synced ".new" sibling that is renamed
 * over the target, elsewhere through QSaveFile.
 */
#include "platform/replace_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvel {

bool replaceFileWith(const QString &path, const QByteArray &bytes)
{
#if defined(Q_OS_UNIX)
    const QByteArray name = QFile::encodeName(path);
    const QByteArray temp = name + ".new";
    ::unlink(temp.constData());
    // After the unlink, O_EXCL and O_NOFOLLOW refuse any link planted at the temp name.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // Interrupted writes retry; a zero or failing write stops the loop with ok false.
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    // Close runs even after a failure, so the descriptor is always released.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), name.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // Syncing the folder makes the rename durable; its failure is ignored.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
#else
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
#endif
}

} // namespace quorvel
