#pragma once
// A file fetched over HTTP into a folder. The bytes gather in a partial file
// beside the target and are renamed into place only when the whole body has
// arrived with the length the answer announced, so a broken transfer never
// leaves a file that looks whole. A partial file left by an earlier attempt is
// continued with a byte range instead of starting over.

#include "platform/file_system.h"
#include "platform/http_client.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace quorvel {

struct FileDownload {
    QUrl url;
    QString target;   // the finished file
    QString part;     // where the bytes gather meanwhile (same folder as target)
    // Limits the wait for the answer's head; the body may take its time.
    std::chrono::milliseconds connectTimeout{20000};
    // Told the bytes of the file so far and its whole length (-1 when not
    // announced) after every piece.
    std::function<void(qint64 have, qint64 total)> onProgress;
    // A further check of the answer's head; a message refuses it.
    std::function<QString(const HttpStreamResult &head)> checkHead;
    // What the failures below say, in the caller's words.
    QString writeFailure = QStringLiteral("無法寫入文件");
    QString rangeFailure = QStringLiteral("服務的字節範圍與本地文件不符");
};

struct FileDownloadResult {
    bool ok = false;
    QString failure;   // readable reason when not ok
};

// "bytes 100-999/1000" → start 100, total 1000 (-1 for "*").
bool parseContentRange(const QByteArray &value, qint64 &start, qint64 &total);

// Fetches the file into job.part only (continuing what is there), leaving
// the check and the move into place to the caller; job.target is not used.
QCoro::Task<FileDownloadResult> fetchPart(std::shared_ptr<HttpClient> http, std::shared_ptr<FileSystem> files,
                                          FileDownload job);

// fetchPart, then the partial file renamed to job.target.
QCoro::Task<FileDownloadResult> downloadFile(std::shared_ptr<HttpClient> http, std::shared_ptr<FileSystem> files,
                                             FileDownload job);

} // namespace quorvel
