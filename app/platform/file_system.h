#pragma once
// The parts of the file system the program writes to.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual QString documentsDir() const = 0;
    virtual QString tempDir() const = 0;
    // The learner's own cache folder (downloads that are not documents).
    virtual QString cacheDir() const = 0;
    virtual bool makePath(const QString &dir) = 0;
    // Creates the folder and its missing parents for the user's eyes only, and
    // makes sure it is fit to keep files in: a real folder (not a link),
    // owned by the user, open to no one else (a folder of the user's own that
    // others may use is closed to them). Empty when it is; the reason when not.
    virtual QString preparePrivateFolder(const QString &dir) = 0;
    // Files the program writes are readable by the user only; a link at the
    // path is never followed. Replaces the file atomically; false on any failure.
    virtual bool writeFile(const QString &path, const QByteArray &data) = 0;
    // Appends to a regular file, creating it when absent; false on any failure.
    virtual bool appendFile(const QString &path, const QByteArray &data) = 0;
    // Creates an empty file where there was none (no file, no link); false
    // when anything is at the path or it cannot be made.
    virtual bool createNewFile(const QString &path) = 0;
    virtual QStringList listFiles(const QString &dir) const = 0;
    virtual bool removeFile(const QString &path) = 0;
    virtual bool exists(const QString &path) const = 0;
    // Size in bytes; -1 when there is no such file.
    virtual qint64 fileSize(const QString &path) const = 0;
    // Renames a file, replacing whatever was at the new path; false on failure.
    virtual bool replaceFile(const QString &from, const QString &to) = 0;
    // SHA-256 of the whole file (raw bytes), or none when it cannot be read.
    // Large files take a while: the desktop reads them off the UI thread.
    virtual QCoro::Task<std::optional<QByteArray>> sha256(QString path) = 0;
};

} // namespace quorvel
