#pragma once
// The list of lesson recordings shipped with the program: which lessons have a
// recorded narration (and of their deep-reading text), where to fetch it and
// how big it is.

#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

namespace quorvel {

struct RecordingEntry {
    QString key;
    QString url;
    qint64 bytes = 0;
    QString deepUrl;
    qint64 deepBytes = 0;
    double deepSeconds = 0;

    bool operator==(const RecordingEntry &) const = default;
};

// Thrown when the manifest is not JSON or of the wrong shape.
class ManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every member must have its listed JSON type, even the ones not kept.
QList<RecordingEntry> parseRecordingManifest(const QByteArray &json);

// The key under which a lesson's recording is listed: s1_w03, s1_w12, s1_w100.
QString recordingKey(const QString &sid, int week);

// Keys name files: only letters, digits and "_" may do so.
bool isUsableRecordingKey(const QString &key);

} // namespace quorvel
