/*
 * Downloads a file over HTTP into a partial file, continues that file with a Range request when
 * bytes are already there, and then renames the result over the target. attempt makes one streamed
 * exchange and uses the answer's head to decide whether to continue the partial file, start it
 * afresh or give up. fetchPart allows one extra attempt when the partial file had to be dropped,
 * and downloadFile adds the rename. parseContentRange reads the server's Content-Range, so a
 * continued body is appended only when it starts exactly where the partial file ends.
 */
#include "platform/file_download.h"

#include <QRegularExpression>

namespace quorvel {

namespace {

// The outcome of one exchange. restart is set only after the partial file was removed, so the next
// attempt starts from zero.
struct Attempt {
    bool ok = false;
    bool restart = false;   // the partial file was dropped: worth one more try from the start
    QString failure;
};

QCoro::Task<Attempt> attempt(std::shared_ptr<HttpClient> http, std::shared_ptr<FileSystem> files,
                             const FileDownload &job)
{
    Attempt out;
    // fileSize gives -1 for no file or a link; clamped to 0, that means no Range header.
    const qint64 have = std::max<qint64>(files->fileSize(job.part), 0);

    HttpRequest req;
    req.url = job.url;
    req.timeout = job.connectTimeout;
    // Byte ranges only make sense on the bytes as stored.
    req.headers = {{"Accept-Encoding", "identity"}};
    if (have > 0)
        req.headers.append({"Range", "bytes=" + QByteArray::number(have) + "-"});

    qint64 written = 0;   // bytes of the file in the partial file
    qint64 total = -1;    // the file's whole length, when announced
    QString stopReason;
    // Both callbacks capture locals by reference and run only while stream is awaited below.
    HttpClient::HeadFn onHead = [&](const HttpStreamResult &head) {
        if (job.checkHead) {
            stopReason = job.checkHead(head);
            if (!stopReason.isEmpty())
                return false;
        }
        // For example, 1000 bytes held of a file that is now 800 bytes long.
        if (head.status == 416 && have > 0) {
            // The partial file is no prefix of this file.
            files->removeFile(job.part);
            out.restart = true;
            return false;
        }
        // Some servers answer a range with 200 and a Content-Range: a range all the same.
        const bool ranged =
            have > 0 && (head.status == 206 || (head.status == 200 && !head.header("Content-Range").isEmpty()));
        if (ranged) {
            qint64 start = 0;
            // Continuing is allowed only when the range begins exactly at have. Holding 100 bytes,
            // "bytes 100-999/1000" continues and sets total to 1000, while "bytes 0-999/1000"
            // drops the file for a restart.
            if (!parseContentRange(head.header("Content-Range"), start, total) || start != have) {
                files->removeFile(job.part);
                out.restart = true;
                return false;
            }
            written = have;
            return true;
        }
        if (head.status != 200) {
            stopReason = QStringLiteral("下載失敗 HTTP %1").arg(head.status);
            return false;
        }
        // The whole file again: what was there is of no use. The partial file
        // is made anew, and never through whatever stands at its name.
        files->removeFile(job.part);
        if (!files->createNewFile(job.part)) {
            stopReason = job.writeFailure;
            return false;
        }
        // contentLength is -1 when it is not declared, and the length check after the exchange is
        // then skipped.
        total = head.contentLength;
        return true;
    };
    HttpClient::PieceFn onPiece = [&](const QByteArray &piece) {
        if (!files->appendFile(job.part, piece)) {
            stopReason = job.writeFailure;
            return false;
        }
        // written counts the whole file, so after a continuation progress starts at have, not at
        // 0.
        written += piece.size();
        if (job.onProgress)
            job.onProgress(written, total);
        return true;
    };
    const HttpStreamResult res = co_await http->stream(std::move(req), std::move(onHead), std::move(onPiece));
    // A restart outranks every other outcome, so fetchPart can try again.
    if (out.restart)
        co_return out;
    // The order matters: a callback's own reason comes before status 0 or a broken body, and the
    // size check runs only on a complete exchange.
    if (!stopReason.isEmpty())
        out.failure = stopReason;
    else if (res.status == 0)
        out.failure = res.error.isEmpty() ? QStringLiteral("無法連接服務") : res.error;
    else if (!res.complete)
        out.failure = res.error.isEmpty() ? QStringLiteral("下載中斷") : res.error;
    else if (total >= 0 && files->fileSize(job.part) != total)
        out.failure = QStringLiteral("下載不完整：%1/%2 字節").arg(files->fileSize(job.part)).arg(total);
    else
        out.ok = true;
    co_return out;
}

} // namespace

bool parseContentRange(const QByteArray &value, qint64 &start, qint64 &total)
{
    // The end of the range is matched but not returned; only start and total come out.
    static const QRegularExpression form(QStringLiteral("^bytes\\s+([0-9]+)-([0-9]+)/([0-9]+|\\*)$"));
    const auto m = form.match(QString::fromLatin1(value.trimmed()));
    if (!m.hasMatch())
        return false;
    bool ok = false;
    start = m.captured(1).toLongLong(&ok);
    if (!ok)
        return false;
    // "*" gives total -1. A number too large for qint64 fails toLongLong, and so fails the parse.
    total = m.captured(3) == QLatin1String("*") ? -1 : m.captured(3).toLongLong(&ok);
    return ok;
}

QCoro::Task<FileDownloadResult> fetchPart(std::shared_ptr<HttpClient> http, std::shared_ptr<FileSystem> files,
                                          FileDownload job)
{
    FileDownloadResult out;
    Attempt a = co_await attempt(http, files, job);
    // At most two attempts are made, the second from an empty partial file. If that one also asks
    // for a restart, the job's rangeFailure is reported.
    if (a.restart)
        a = co_await attempt(http, files, job);
    if (a.restart)
        a.failure = job.rangeFailure;
    out.ok = a.ok;
    out.failure = a.failure;
    co_return out;
}

QCoro::Task<FileDownloadResult> downloadFile(std::shared_ptr<HttpClient> http, std::shared_ptr<FileSystem> files,
                                             FileDownload job)
{
    // part and target are copied before job is moved into fetchPart.
    const QString part = job.part;
    const QString target = job.target;
    auto fetch = fetchPart(std::move(http), files, std::move(job));
    FileDownloadResult out = co_await std::move(fetch);
    if (!out.ok)
        co_return out;
    // ok stays false until the rename succeeds, so a failed rename reports failure even though the
    // bytes arrived.
    out.ok = false;
    if (!files->replaceFile(part, target)) {
        out.failure = QStringLiteral("無法保存文件");
        co_return out;
    }
    out.ok = true;
    co_return out;
}

} // namespace quorvel
