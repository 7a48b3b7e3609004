#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel {

// Writes `bytes` to a new private file (0600), `path` + ".new", and renames it over
// `path`, then syncs the folder. A link planted at `path` is replaced, never
// written through; a failed write leaves the old file as it was.
bool replaceFileWith(const QString &path, const QByteArray &bytes);

} // namespace quorvel
