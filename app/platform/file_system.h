#pragma once
// The parts of the file system the program writes to.

#include <QByteArray>
#include <QString>
#include <QStringList>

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
};

} // namespace quorvel
