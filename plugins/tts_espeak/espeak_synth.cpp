#include "espeak_synth.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <espeak-ng/speak_lib.h>

#include <cstring>

namespace quorvel::espeak {

namespace {

// espeak's "cmn" voice reads Han characters through its English rules; the
// Pinyin voice of the same language reads them correctly and stands in for it.
constexpr const char *kBrokenMandarin = "sit/cmn";
constexpr const char *kMandarin = "sit/cmn-Latn-pinyin";

// Voice variants offered for Mandarin: espeak's variants carry the gender.
struct Variant {
    const char *suffix;
    const char *name;
    const char *gender;
};
constexpr Variant kMandarinVariants[] = {
    {"+f2", "Mandarin F2", "female"}, {"+f3", "Mandarin F3", "female"}, {"+f4", "Mandarin F4", "female"},
    {"+m1", "Mandarin M1", "male"},   {"+m2", "Mandarin M2", "male"},   {"+m3", "Mandarin M3", "male"},
};

// Hand over the first audio at once (it starts playback), then blocks of
// about 0.2 s, so the engine's thread is not woken for every few milliseconds.
constexpr int kBlockBytes = 8192;

QStringList languagesOf(const espeak_VOICE *v)
{
    QStringList out;
    // A sequence of [priority byte][tag][NUL], ended by a zero priority byte.
    for (const char *p = v->languages; p && *p; p += std::strlen(p + 1) + 2)
        out << QString::fromUtf8(p + 1).toLower();
    return out;
}

// Everything below runs on the worker thread only.
class Synth {
public:
    ~Synth()
    {
        if (m_info.error.isEmpty() && m_started)
            espeak_Terminate();
    }

    const EngineInfo &start()
    {
        if (m_started)
            return m_info;
        m_started = true;
        // An installed copy carries its espeak-ng-data beside the program
        // (Windows); otherwise espeak-ng finds the system's own.
        const QString programDir = QCoreApplication::applicationDirPath();
        const QByteArray bundled = QFile::encodeName(programDir);
        const bool haveBundled =
            !programDir.isEmpty() && QFileInfo(programDir + QStringLiteral("/espeak-ng-data")).isDir();
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, haveBundled ? bundled.constData() : nullptr,
                                           espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0) {
            m_info.error = QStringLiteral("espeak-ng could not be initialised (code %1)").arg(rate);
            return m_info;
        }
        m_info.sampleRate = rate;
        espeak_SetSynthCallback(&Synth::callback);

        QList<VoiceEntry> others;
        for (const espeak_VOICE **v = espeak_ListVoices(nullptr); v && *v; ++v) {
            const QByteArray id((*v)->identifier ? (*v)->identifier : "");
            if (id.isEmpty() || id == kBrokenMandarin || id.startsWith("mb/"))
                continue;  // mbrola voices need databases that are not installed
            const QStringList langs = languagesOf(*v);
            if (langs.isEmpty())
                continue;
            if (id == kMandarin) {
                for (const Variant &var : kMandarinVariants)
                    m_info.voices << VoiceEntry{QString::fromUtf8(var.name), langs.first(),
                                                QString::fromUtf8(var.gender), id + var.suffix, langs};
                continue;
            }
            const QString gender = (*v)->gender == 2   ? QStringLiteral("female")
                                   : (*v)->gender == 1 ? QStringLiteral("male")
                                                       : QString();
            others << VoiceEntry{QString::fromUtf8((*v)->name), langs.first(), gender, id, langs};
        }
        m_info.voices << others;

        // Loading the Mandarin dictionary takes a noticeable moment: do it
        // now, not when the first text is waiting.
        if (espeak_SetVoiceByName(kMandarin) == EE_OK)
            m_voiceSet = kMandarin;
        return m_info;
    }

    void run(const SynthJob &job)
    {
        if (job.generation != job.current->load())
            return;  // replaced before it started
        m_job = &job;
        m_pending.clear();
        m_words.clear();
        m_deliveredAny = false;
        start();
        if (!m_info.error.isEmpty()) {
            flush(true, m_info.error);
            return;
        }
        if (m_voiceSet != job.voiceId) {
            if (espeak_SetVoiceByName(job.voiceId.constData()) != EE_OK) {
                m_voiceSet.clear();
                flush(true, QStringLiteral("voice not available: ") + QString::fromUtf8(job.voiceId));
                return;
            }
            m_voiceSet = job.voiceId;
        }
        espeak_SetParameter(espeakRATE, job.rateWpm, 0);
        espeak_SetParameter(espeakPITCH, job.pitch, 0);
        espeak_SetParameter(espeakVOLUME, job.volume, 0);

        s_active = this;
        const espeak_ERROR err = espeak_Synth(job.utf8.constData(), std::size_t(job.utf8.size()) + 1, 0,
                                              POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
        s_active = nullptr;
        if (job.generation == job.current->load()) {  // else stopped or replaced: nobody waits for the rest
            if (err != EE_OK)
                flush(true, QStringLiteral("espeak-ng synthesis failed (code %1)").arg(int(err)));
            else
                flush(true);
        }
        m_job = nullptr;
    }

private:
    static int callback(short *wav, int count, espeak_EVENT *events)
    {
        return s_active ? s_active->take(wav, count, events) : 1;
    }

    int take(const short *wav, int count, const espeak_EVENT *events)
    {
        if (!m_job || m_job->generation != m_job->current->load())
            return 1;  // abandon this synthesis
        if (wav && count > 0)
            m_pending.append(reinterpret_cast<const char *>(wav), qsizetype(count) * 2);
        for (const espeak_EVENT *e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
            if (e->type == espeakEVENT_WORD)
                m_words << WordMark{e->text_position, e->length, qint64(e->audio_position) * m_info.sampleRate / 1000};
        }
        if ((!m_deliveredAny && !m_pending.isEmpty()) || m_pending.size() >= kBlockBytes)
            flush(false);
        return 0;
    }

    void flush(bool last, const QString &error = {})
    {
        SynthBlock block;
        block.generation = m_job->generation;
        block.samples = std::exchange(m_pending, {});
        block.words = std::exchange(m_words, {});
        block.last = last;
        block.error = error;
        m_deliveredAny = true;
        m_job->channel->post([deliver = m_job->deliver, block] { deliver(block); });
    }

    static inline Synth *s_active = nullptr;
    bool m_started = false;
    EngineInfo m_info;
    QByteArray m_voiceSet;
    const SynthJob *m_job = nullptr;
    QByteArray m_pending;
    QList<WordMark> m_words;
    bool m_deliveredAny = false;
};

Synth *s_synth = nullptr;  // owned by the worker thread
EspeakRuntime *s_runtime = nullptr;

} // namespace

void Channel::close()
{
    std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
}

void Channel::post(std::function<void()> fn)
{
    std::lock_guard lock(m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, std::move(fn), Qt::QueuedConnection);
}

EspeakRuntime &EspeakRuntime::instance()
{
    if (!s_runtime)
        s_runtime = new EspeakRuntime;
    return *s_runtime;
}

EspeakRuntime::EspeakRuntime() : m_thread(new QThread), m_worker(new QObject)
{
    m_thread->setObjectName(QStringLiteral("espeak-ng"));
    m_worker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_thread, [worker = m_worker] {
        delete s_synth;  // espeak_Terminate, on the thread that initialised it
        s_synth = nullptr;
        delete worker;
    }, Qt::DirectConnection);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, [] {
        s_synth = new Synth;
        s_synth->start();
    }, Qt::QueuedConnection);
    // The thread must end before the application object does.
    qAddPostRoutine(&EspeakRuntime::shutdown);
}

void EspeakRuntime::shutdown()
{
    if (!s_runtime)
        return;
    s_runtime->m_thread->quit();
    s_runtime->m_thread->wait();
    delete s_runtime->m_thread;
    delete s_runtime;
    s_runtime = nullptr;
}

void EspeakRuntime::describe(std::shared_ptr<Channel> channel, std::function<void(EngineInfo)> deliver)
{
    QMetaObject::invokeMethod(m_worker, [channel, deliver] {
        const EngineInfo info = s_synth->start();
        channel->post([deliver, info] { deliver(info); });
    }, Qt::QueuedConnection);
}

void EspeakRuntime::submit(SynthJob job)
{
    QMetaObject::invokeMethod(m_worker, [job] { s_synth->run(job); }, Qt::QueuedConnection);
}

} // namespace quorvel::espeak
