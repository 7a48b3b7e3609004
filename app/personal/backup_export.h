#pragma once
// Writes the learner's export file. The text reaches the file whole or not at
// all: it goes to a temporary file beside the target, which is renamed over
// it only once everything is on disk. The file is readable by its owner
// only, as it holds the learner's private notes.

#include <QString>

namespace quorvel {

struct BackupWriteResult {
    bool ok = false;
    QString path;    // the file written (also on failure: the one attempted)
    QString error;   // why it failed, for "導出失敗："
};

BackupWriteResult writeBackupFile(const QString &dir, const QString &fileName, const QString &text);

} // namespace quorvel
