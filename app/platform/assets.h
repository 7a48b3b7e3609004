#pragma once
// Files shipped with the program, addressed by asset path ("assets/data/s1.json").

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace quorvel {

class Assets {
public:
    virtual ~Assets() = default;
    // nullopt when the asset does not exist or cannot be read.
    virtual std::optional<QByteArray> read(const QString &assetPath) const = 0;
    // An address the UI can load an image from.
    virtual QUrl url(const QString &assetPath) const = 0;
};

} // namespace quorvel
