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
    virtual bool makePath(const QString &dir) = 0;
    // Replaces the file atomically; false on any failure.
    virtual bool writeFile(const QString &path, const QByteArray &data) = 0;
    virtual bool appendFile(const QString &path, const QByteArray &data) = 0;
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
