#include "media_stack.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <QStringList>

namespace quorvel::audio {

namespace {

const char *const kBackendVariable = "QT_MEDIA_BACKEND";

// The back ends in the order we prefer them: GStreamer is the one the
// program is built and tested with.
const QStringList kPreferred = {QStringLiteral("gstreamer"), QStringLiteral("ffmpeg")};

// Media back-end plugins Qt would find, by the keys they declare.
QString pluginFileFor(const QString &backend)
{
    for (const QString &root : QCoreApplication::libraryPaths()) {
        const QDir dir(root + QStringLiteral("/multimedia"));
        for (const QFileInfo &file : dir.entryInfoList(QDir::Files)) {
            QPluginLoader loader(file.absoluteFilePath());
            const QJsonArray keys = loader.metaData().value(QStringLiteral("MetaData")).toObject().value(
                QStringLiteral("Keys")).toArray();
            if (keys.contains(backend))
                return file.absoluteFilePath();
        }
    }
    return {};
}

bool backendLoads(const QString &backend)
{
    const QString file = pluginFileFor(backend);
    if (file.isEmpty())
        return false;
    // Loading the library is what Qt does next; only creating its instance is left to Qt.
    QPluginLoader loader(file);
    return loader.load();
}

// The elements Qt's GStreamer player builds on; without the playback ones
// it crashes, without the audio ones nothing is heard or timed.
QString missingGstreamerElements()
{
    QLibrary gst(QStringLiteral("gstreamer-1.0"), 0);
    if (!gst.load())
        return QStringLiteral("找不到 GStreamer");
    using InitCheck = int (*)(int *, char ***, void **);
    using FactoryFind = void *(*)(const char *);
    using Unref = void (*)(void *);
    const auto init = reinterpret_cast<InitCheck>(gst.resolve("gst_init_check"));
    const auto find = reinterpret_cast<FactoryFind>(gst.resolve("gst_element_factory_find"));
    const auto unref = reinterpret_cast<Unref>(gst.resolve("gst_object_unref"));
    if (!init || !find || !unref)
        return QStringLiteral("GStreamer 版本不符");
    if (!init(nullptr, nullptr, nullptr))
        return QStringLiteral("GStreamer 無法啓動");
    QStringList missing;
    for (const char *name : {"queue", "identity", "input-selector", "decodebin", "uridecodebin", "audioconvert",
                             "audioresample", "volume"}) {
        if (void *factory = find(name))
            unref(factory);
        else
            missing << QString::fromLatin1(name);
    }
    if (missing.isEmpty())
        return {};
    return QStringLiteral("缺少 GStreamer 播放元件（%1）").arg(missing.join(QStringLiteral("、")));
}

} // namespace

QString mediaStackProblem()
{
    static bool usable = false;
    if (usable)
        return {};
    QString backend = qEnvironmentVariable(kBackendVariable);
    if (!backend.isEmpty()) {
        if (!backendLoads(backend))
            return QStringLiteral("沒有可用的媒體播放組件（%1）").arg(backend);
    } else {
        for (const QString &candidate : kPreferred) {
            if (backendLoads(candidate)) {
                backend = candidate;
                break;
            }
        }
        if (backend.isEmpty())
            return QStringLiteral("沒有可用的媒體播放組件");
        // Qt would otherwise pick by its own order, which we could not check ahead.
        qputenv(kBackendVariable, backend.toUtf8());
    }
    if (backend == QLatin1String("gstreamer")) {
        const QString missing = missingGstreamerElements();
        if (!missing.isEmpty())
            return missing;
    }
    usable = true;
    return {};
}

} // namespace quorvel::audio
