#pragma once
// Identity of this installation and build: version text, random ids.

#include <QString>

namespace quorvel {

class AppInfo {
public:
    virtual ~AppInfo() = default;
    virtual QString version() const = 0;
    // A random version 4 UUID, canonical lower-case 8-4-4-4-12 form.
    virtual QString uuidV4() = 0;
    // Uniform in [0, bound).
    virtual quint32 randomBelow(quint32 bound) = 0;
};

} // namespace quorvel
