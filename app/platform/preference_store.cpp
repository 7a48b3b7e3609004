/*
 * Typed reads over the store's variant values: each getter pairs a C++ type with its PrefType, and
 * a mismatch throws PrefTypeError naming both types.
 */
#include "platform/preference_store.h"

namespace quorvel {

PrefType prefTypeOf(const PrefValue &v)
{
    // Relies on PrefType's numbers matching the order of PrefValue's alternatives: qint64 is index
    // 1, and Integer is 1.
    return static_cast<PrefType>(v.index());
}

const char *prefTypeName(PrefType t)
{
    switch (t) {
    case PrefType::Text: return "String";
    case PrefType::Integer: return "int";
    case PrefType::Real: return "double";
    case PrefType::Boolean: return "bool";
    case PrefType::TextList: return "List<String>";
    }
    // Reached only for a value outside the enum.
    return "?";
}

// For key theme stored as bool and read as text: type 'bool' is not a subtype of type 'String'
// (preference "theme").
PrefTypeError::PrefTypeError(const QString &key, PrefType stored, PrefType asked)
    : std::runtime_error(QStringLiteral("type '%1' is not a subtype of type '%2' (preference \"%3\")")
                             .arg(QLatin1String(prefTypeName(stored)),
                                  QLatin1String(prefTypeName(asked)), key)
                             .toStdString())
{
}

namespace {
template <typename T, PrefType Asked>
std::optional<T> typedGet(const PreferenceStore &s, const QString &key)
{
    const auto v = s.value(key);
    if (!v)
        return std::nullopt;
    // There is no conversion between alternatives: getInt on a stored 1.5 throws rather than
    // giving 1.
    if (const T *t = std::get_if<T>(&*v))
        return *t;
    throw PrefTypeError(key, prefTypeOf(*v), Asked);
}
} // namespace

QCoro::Task<bool> PreferenceStore::whenWritten(std::chrono::milliseconds timeout)
{
    // The default answers with flushFor's result.
    co_return flushFor(timeout);
}

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    return typedGet<QString, PrefType::Text>(*this, key);
}
std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    return typedGet<qint64, PrefType::Integer>(*this, key);
}
std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    return typedGet<double, PrefType::Real>(*this, key);
}
std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    return typedGet<bool, PrefType::Boolean>(*this, key);
}
std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    return typedGet<QStringList, PrefType::TextList>(*this, key);
}

} // namespace quorvel
