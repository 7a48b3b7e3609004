/*
 * Reads lesson text aloud through a platform speech engine. start prepares the engine once (saved
 * preferences, rate, volume and pitch, a Chinese language, the voice list), turns the text into
 * chunks and runs _loop, which speaks them one by one through _speakChunk. Each engine call goes
 * through _guarded, which turns a callback into an awaited reply bounded by the injected clock.
 * m_runId is a generation counter: pause, stop and reinit raise it, so any suspended loop returns
 * at its next check, and _finishChunk wakes the chunk being waited on. Engine callbacks feed
 * completion, errors and word progress back into that shared state.
 */
#include "read_aloud/tts_service.h"
#include "read_aloud/logging.h"

#include "platform/platform.h"
#include "platform/preference_store.h"
#include "read_aloud/speech_text.h"
#include "read_aloud/tts_voices.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

// A note for whoever edits the coroutines here: GCC 12 destroys temporaries
// made for the arguments of an awaited call twice (a lambda turned into a
// std::function, say, loses its captures' references twice). Every callable
// or task is therefore a named local, moved into the call that is awaited.

namespace quorvel {

namespace {

// Returned when the engine lists languages but none looks Chinese.
const QString kNoChinese = QStringLiteral(
    "這臺設備當前的語音引擎沒有中文語音，所以讀不出聲音。請打開「設置 → 文字轉語音輸出」，把首選引擎換成帶中文的（或安裝"
    "「Google 文字轉語音」並下載中文語音），再回到 App 點朗讀設置裏的「刷新語音」重試。");
// Returned when no chunk is left after trimming.
const QString kNothingToRead = QStringLiteral("這一課暫時沒有可朗讀的內容");
// Put before the exception text when _prepare throws.
const QString kStartFailed = QStringLiteral("朗讀沒能啓動：");
const QString kUnknownError = QStringLiteral("未知錯誤");
// kAbortHead and kAbortTail wrap m_lastError in the status that _abort publishes.
const QString kAbortHead = QStringLiteral("自動朗讀中斷：語音引擎連續無響應（");
const QString kAbortTail = QStringLiteral(
    "）。這是手機系統層面的問題，課程內容不受影響。可以這樣恢復：① 點下方「再試一次」；② 到「設置 → 文字轉語音輸出」換一個引擎"
    "（推薦訊飛或 Google）並確認中文語音包已安裝；③ 或改用「完整錄音」模式收聽本課。");
// Put before the engine error when speak fails on both tries in _speakChunk.
const QString kSpeakFailed = QStringLiteral("speak 調用失敗/超時：");
// Stored as m_lastError when a chunk's completion callback does not arrive in time.
const QString kNoCompletion = QStringLiteral("這一段朗讀後一直沒有完成回調（可能根本沒出聲）");
// Returned by _guarded when there is no engine; _prepare throws it in that case.
const QString kNoEngine = QStringLiteral("本機沒有可用的語音引擎");

// Millisecond limits: kPrepareMs for each preparation call and list query, kSettingMs for setting
// changes and fired calls, kStopMs for stops inside the loop, and kSpeakMs for the speak call's
// reply, not for the speech itself.
constexpr int kPrepareMs = 8000;
constexpr int kSettingMs = 4000;
constexpr int kStopMs = 3000;
constexpr int kSpeakMs = 6000;
// Quiet time after a stop before the next speak; stop() also waits this long before marking the
// engine quiet.
constexpr int kBeforeSpeakMs = 200;
// Pause between a failed speak and its single retry.
constexpr int kRetryPauseMs = 400;

// NaN is caught first because std::clamp would return it unchanged, since every comparison with
// NaN is false. Any other value is pulled into [kMinRate, kMaxRate].
double clampRate(double r)
{
    if (std::isnan(r))
        return TtsService::kDefaultRate;
    return std::clamp(r, TtsService::kMinRate, TtsService::kMaxRate);
}

// A QVariantHash is copied entry by entry into a map, so voice entries of either kind read the
// same way; any other type gives an empty map.
QVariantMap asMap(const QVariant &v)
{
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    if (v.typeId() == QMetaType::QVariantHash) {
        QVariantMap m;
        const auto h = v.toHash();
        for (auto it = h.cbegin(); it != h.cend(); ++it)
            m.insert(it.key(), it.value());
        return m;
    }
    return {};
}

// Accepts the same two types that asMap converts.
bool isMap(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash;
}

QString describe(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Runs a task to its end and settles `done` with how it ended.
QCoro::Task<void> settleWhenDone(QCoro::Task<void> task, std::shared_ptr<TtsPending> done)
{
    // Any exception, standard or not, becomes a failure reply, so a task that ends always settles
    // `done`.
    try {
        co_await std::move(task);
        done->settle(TtsReply::success());
    } catch (const std::exception &e) {
        done->settle(TtsReply::failure(describe(e)));
    } catch (...) {
        done->settle(TtsReply::failure(kUnknownError));
    }
}

} // namespace

// ---- TtsService -----------------------------------------------------------------

TtsService::TtsService(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {}

// The engine callbacks capture `this`, so they are cleared before the service goes away.
TtsService::~TtsService()
{
    _unbindHandlers();
}

QStringList TtsService::planChunks(const QString &text)
{
    return quorvel::planChunks(text);
}

// About 0.3 s per code unit, kept between 15 and 180 s. For example, 40 units give 12, raised to
// 15; 200 give 60; 1000 give 300, cut to 180.
int TtsService::_completionTimeoutSeconds(qsizetype length)
{
    const long s = std::lround(double(length) * 0.3);
    return int(std::clamp(s, 15L, 180L));
}

// ---- plumbing ---------------------------------------------------------------------

std::shared_ptr<TtsEngine> TtsService::_engine()
{
    // The engine is created on first use and cached; _prepare may replace it.
    if (!m_engine && m_deps.engine)
        m_engine = m_deps.engine();
    return m_engine;
}

PreferenceStore *TtsService::_prefs() const
{
    // Without a prefs factory there is no store, and reads and writes are skipped.
    return m_deps.prefs ? m_deps.prefs() : nullptr;
}

// op gets the engine and a Done callback that settles a shared TtsPending. The callback holds its
// own reference, so a reply that comes after the timeout still has a live object to settle. An
// exception thrown by op itself becomes a failure reply. No reply within ms gives a "timed out"
// failure.
QCoro::Task<TtsReply> TtsService::_guarded(EngineOp op, int ms)
{
    const auto engine = _engine();
    if (!engine)
        co_return TtsReply::failure(kNoEngine);
    auto pending = std::make_shared<TtsPending>();
    try {
        op(*engine, [pending](const TtsReply &r) { pending->settle(r); });
    } catch (const std::exception &e) {
        co_return TtsReply::failure(describe(e));
    } catch (...) {
        co_return TtsReply::failure(kUnknownError);
    }
    // Needs m_deps.clock to be set.
    if (!co_await pending->wait(*m_deps.clock, ms))
        co_return TtsReply::failure(QStringLiteral("timed out after %1 ms").arg(ms));
    co_return pending->outcome();
}

// settleWhenDone is started without being awaited, and only the wait on `pending` is bounded. If
// ms passes first, the reply is a failure even if the task finishes later.
QCoro::Task<TtsReply> TtsService::_guardedTask(QCoro::Task<void> task, int ms)
{
    auto pending = std::make_shared<TtsPending>();
    settleWhenDone(std::move(task), pending);
    if (!co_await pending->wait(*m_deps.clock, ms))
        co_return TtsReply::failure(QStringLiteral("timed out after %1 ms").arg(ms));
    co_return pending->outcome();
}

// The coroutine lambda is invoked at once and not awaited, so callers continue before the engine
// answers. A failure is logged only when logPrefix is given.
void TtsService::_fire(EngineOp op, const char *logPrefix)
{
    [](TtsService *self, EngineOp op, const char *logPrefix) -> QCoro::Task<void> {
        const TtsReply r = co_await self->_guarded(std::move(op), kSettingMs);
        if (!r.ok && logPrefix)
            qCInfo(lcTts).noquote() << QString::fromUtf8(logPrefix) + r.error;
    }(this, std::move(op), logPrefix);
}

QCoro::Task<void> TtsService::_sleep(int ms)
{
    co_await sleepFor(*m_deps.clock, ms);
}

// Callers pass their own limit and ignore the reply.
QCoro::Task<TtsReply> TtsService::_engineStop(int ms)
{
    EngineOp op = [](TtsEngine &e, TtsEngine::Done d) { e.stop(std::move(d)); };
    co_return co_await _guarded(std::move(op), ms);
}

// A failed query or a value of any other type gives an empty list, which _pickChinese reads as the
// engine offering no list. A QStringList is converted element by element.
QCoro::Task<QVariantList> TtsService::_listQuery(EngineOp op)
{
    const TtsReply r = co_await _guarded(std::move(op), kPrepareMs);
    if (!r.ok)
        co_return QVariantList{};
    if (r.value.typeId() == QMetaType::QVariantList)
        co_return r.value.toList();
    if (r.value.typeId() == QMetaType::QStringList) {
        QVariantList out;
        for (const QString &s : r.value.toStringList())
            out << s;
        co_return out;
    }
    co_return QVariantList{};
}

// Each status change goes through here, so m_status and the emitted signal stay the same.
void TtsService::_publish(TtsStatus status)
{
    m_status = std::move(status);
    Q_EMIT statusChanged(m_status);
}

// Reading status: key, index of the current chunk, chunk count and paused flag.
void TtsService::_publishReading()
{
    TtsStatus s;
    s.key = m_readingKey;
    s.index = m_index;
    s.total = int(m_chunks.size());
    s.paused = m_paused;
    _publish(s);
}

// Emits only when the value changes.
void TtsService::_setProgress(int value)
{
    if (value == m_progress)
        return;
    m_progress = value;
    Q_EMIT progressChanged(value);
}

// Does nothing unless handlers were bound to the current m_engine.
void TtsService::_unbindHandlers()
{
    if (!m_engine || !m_handlersBound)
        return;
    m_engine->onCompletion = nullptr;
    m_engine->onCancel = nullptr;
    m_engine->onError = nullptr;
    m_engine->onProgress = nullptr;
}

// Completion and error both wake the chunk waiter through _finishChunk. An error also raises
// m_errorCount, which _loop compares to decide whether the chunk failed. Progress start is
// relative to the text actually spoken, so m_chunkBase turns it into a position in the whole
// chunk; resumed at 30 with a word at 5, progress is 35. Cancel is ignored.
void TtsService::_bindHandlers(TtsEngine &engine)
{
    engine.onCompletion = [this] {
        m_engineQuiet = true;
        _finishChunk();
    };
    engine.onCancel = [] {};
    engine.onError = [this](const QVariant &e) {
        ++m_errorCount;
        m_lastError = e.isValid() && !e.isNull() ? e.toString() : kUnknownError;
        qCInfo(lcTts).noquote() << QStringLiteral("TTS speak error #%1: %2").arg(m_errorCount).arg(*m_lastError);
        _finishChunk();
    };
    engine.onProgress = [this](const QString &, int start, int, const QString &) {
        if (start < 0)
            return;
        m_wordStart = start;
        _setProgress(start + m_chunkBase);
    };
    m_handlersBound = true;
}

// ---- preparation ------------------------------------------------------------------

QCoro::Task<std::optional<QString>> TtsService::_prepare()
{
    // Runs once until reinit or auto-recovery clears m_prepared.
    if (m_prepared)
        co_return std::nullopt;
    m_lastError.reset();
    try {
        // A failing preference store is only logged, and the earlier in-memory values stay.
        try {
            if (PreferenceStore *prefs = _prefs()) {
                m_rate = clampRate(prefs->getDouble(QLatin1String(kRateKey)).value_or(kDefaultRate));
                m_voiceName = prefs->getString(QLatin1String(kVoiceKey)).value_or(QString());
                m_pitch = prefs->getDouble(QLatin1String(kPitchKey)).value_or(1.0);
            }
        } catch (const std::exception &e) {
            qCInfo(lcTts).noquote() << QStringLiteral("TTS prefs failed: ") + describe(e);
        }
        Q_EMIT settingsChanged();

        // The one engine of this process; a new one (tests swap platforms)
        // needs its callbacks installed again.
        std::shared_ptr<TtsEngine> engine = m_deps.engine ? m_deps.engine() : nullptr;
        if (!engine)
            throw std::runtime_error(kNoEngine.toStdString());
        // A different engine starts out quiet and without handlers; the old one loses its
        // callbacks first.
        if (engine != m_engine) {
            _unbindHandlers();
            m_engine = engine;
            m_engineQuiet = true;
            m_handlersBound = false;
        }

        // Copies are captured by value into the engine ops.
        const double rate = m_rate;
        const double pitch = m_pitch;
        EngineOp noWaitOp = [](TtsEngine &e, TtsEngine::Done d) { e.awaitSpeakCompletion(false, std::move(d)); };
        // The replies of these four calls are not checked, so a failed or timed-out setting does
        // not stop preparation.
        co_await _guarded(std::move(noWaitOp), kPrepareMs);
        EngineOp rateOp = [rate](TtsEngine &e, TtsEngine::Done d) { e.setSpeechRate(rate, std::move(d)); };
        co_await _guarded(std::move(rateOp), kPrepareMs);
        EngineOp volumeOp = [](TtsEngine &e, TtsEngine::Done d) { e.setVolume(1.0, std::move(d)); };
        co_await _guarded(std::move(volumeOp), kPrepareMs);
        EngineOp pitchOp = [pitch](TtsEngine &e, TtsEngine::Done d) { e.setPitch(pitch, std::move(d)); };
        co_await _guarded(std::move(pitchOp), kPrepareMs);

        // Handlers are bound once per engine.
        if (!m_handlersBound)
            _bindHandlers(*engine);

        const std::optional<QString> lang = co_await _pickChinese();
        if (!lang)
            co_return kNoChinese;
        // A zh entry that is already recorded is kept.
        if (!m_langByKey.contains(QStringLiteral("zh")))
            m_langByKey.insert(QStringLiteral("zh"), *lang);

        auto useLanguage = _useLanguage();
        // _useLanguage applies the zh language, and _probeVoices fills m_voices, which is searched
        // for the saved voice below. Their outcomes are not checked.
        co_await _guardedTask(std::move(useLanguage), kPrepareMs);
        auto probeVoices = _probeVoices();
        co_await _guardedTask(std::move(probeVoices), kPrepareMs);

        // The saved voice is applied only when it is still among the probed Chinese voices;
        // otherwise the engine keeps its default.
        if (!m_voiceName.isEmpty()) {
            const auto it = std::find_if(m_voices.cbegin(), m_voices.cend(),
                                         [this](const TtsVoice &v) { return v.name == m_voiceName; });
            if (it != m_voices.cend()) {
                EngineOp voiceOp = [args = it->toArgs()](TtsEngine &e, TtsEngine::Done d) {
                    e.setVoice(args, std::move(d));
                };
                co_await _guarded(std::move(voiceOp), kSettingMs);
            }
        }
        // Set only when every step has been reached. On an exception m_prepared stays false, so
        // the next start tries again.
        m_prepared = true;
        co_return std::nullopt;
    } catch (const std::exception &e) {
        qCInfo(lcTts).noquote() << QStringLiteral("TTS prepare failed: ") + describe(e);
        co_return kStartFailed + describe(e);
    } catch (...) {
        qCInfo(lcTts).noquote() << QStringLiteral("TTS prepare failed: ") + kUnknownError;
        co_return kStartFailed + kUnknownError;
    }
}

// An empty list is taken as "unknown" and zh-CN is assumed. Otherwise the first entry that starts
// with zh or cmn, or contains chinese or mandarin, ignoring case, is returned in its own spelling:
// "ZH-tw" matches and comes back as "ZH-tw".
QCoro::Task<std::optional<QString>> TtsService::_pickChinese()
{
    EngineOp languagesOp = [](TtsEngine &e, TtsEngine::Done d) { e.getLanguages(std::move(d)); };
    const QVariantList langs = co_await _listQuery(std::move(languagesOp));
    if (langs.isEmpty())
        co_return QStringLiteral("zh-CN");
    for (const QVariant &v : langs) {
        const QString text = v.toString();
        const QString low = text.toLower();
        if (low.startsWith(QLatin1String("zh")) || low.startsWith(QLatin1String("cmn"))
            || low.contains(QLatin1String("chinese")) || low.contains(QLatin1String("mandarin")))
            co_return text;
    }
    co_return std::nullopt;
}

QCoro::Task<void> TtsService::_useLanguage()
{
    const auto it = m_langByKey.constFind(QStringLiteral("zh"));
    // Skipped when zh is already set or no zh language is known. m_currentLang is set even when
    // the call fails.
    if (m_currentLang == QLatin1String("zh") || it == m_langByKey.cend())
        co_return;
    const QString lang = *it;
    EngineOp languageOp = [lang](TtsEngine &e, TtsEngine::Done d) { e.setLanguage(lang, std::move(d)); };
    co_await _guarded(std::move(languageOp), kPrepareMs);
    m_currentLang = QStringLiteral("zh");
}

// Records the first spelling seen for each language key, without overwriting existing entries and
// skipping blank ones, then lists voices.
QCoro::Task<void> TtsService::_probeVoices()
{
    EngineOp languagesOp = [](TtsEngine &e, TtsEngine::Done d) { e.getLanguages(std::move(d)); };
    const QVariantList langs = co_await _listQuery(std::move(languagesOp));
    for (const QVariant &v : langs) {
        const QString text = v.toString();
        if (text.trimmed().isEmpty())
            continue;
        if (const auto key = _langKeyOfStatic(text); key && !m_langByKey.contains(*key))
            m_langByKey.insert(*key, text);
    }
    co_await _probeVoiceList();
}

// m_voices is empty while the query runs. The name falls back to "identifier". Entries with no
// name, no locale or no known key are dropped. Chinese voices are kept, while other voices only
// add a language mapping. stable_sort orders by gender rank and keeps the engine's order within a
// rank.
QCoro::Task<void> TtsService::_probeVoiceList()
{
    m_voices.clear();
    EngineOp voicesOp = [](TtsEngine &e, TtsEngine::Done d) { e.getVoices(std::move(d)); };
    const QVariantList items = co_await _listQuery(std::move(voicesOp));
    QList<TtsVoice> found;
    for (const QVariant &v : items) {
        if (!isMap(v))
            continue;
        const QVariantMap item = asMap(v);
        const QString name = item.contains(QStringLiteral("name")) ? item.value(QStringLiteral("name")).toString()
                                                                    : item.value(QStringLiteral("identifier")).toString();
        const QString locale = item.value(QStringLiteral("locale")).toString();
        if (name.isEmpty() || locale.isEmpty())
            continue;
        const auto key = _langKeyOfStatic(locale.toLower());
        if (!key)
            continue;
        if (*key == QLatin1String("zh"))
            found << TtsVoice{name, locale, _genderOfVoice(item, name)};
        else if (!m_langByKey.contains(*key))
            m_langByKey.insert(*key, locale);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const TtsVoice &a, const TtsVoice &b) { return voiceGenderRank(a.gender) < voiceGenderRank(b.gender); });
    m_voices = found;
}

// ---- reading ------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> TtsService::start(QString key, QString text, QStringList preset)
{
    // A preparation failure is published as an idle status and returned.
    if (const auto message = co_await _prepare()) {
        _publish(TtsStatus::idle(message));
        co_return message;
    }
    QStringList chunks;
    // Preset chunks are only trimmed, and empty ones are dropped; otherwise the text is planned
    // here.
    if (!preset.isEmpty()) {
        for (const QString &p : preset) {
            const QString t = p.trimmed();
            if (!t.isEmpty())
                chunks << t;
        }
    } else {
        chunks = planChunks(text);
    }
    if (chunks.isEmpty()) {
        _publish(TtsStatus::idle(kNothingToRead));
        co_return kNothingToRead;
    }
    // A new reading resets the counters, the error and the one-time recovery.
    m_readingKey = key;
    m_chunks = chunks;
    m_index = m_resumeAt = m_chunkBase = m_wordStart = 0;
    m_paused = false;
    m_errorCount = 0;
    m_recoveryUsed = false;
    m_lastError.reset();
    _setProgress(0);
    // An engine that has finished everything it was given needs no stop
    // and no settling time before the first chunk.
    m_settleFirst = !m_engineQuiet;
    co_await _loop();
    co_return std::nullopt;
}

QCoro::Task<void> TtsService::_loop()
{
    // A new generation: any older loop still suspended sees a different m_runId and returns.
    const quint64 run = ++m_runId;
    _publishReading();
    while (m_index < m_chunks.size()) {
        if (m_runId != run)
            co_return;
        QString text = m_chunks.at(m_index);
        // A resume position is used only when it falls strictly inside the chunk. For a 50-unit
        // chunk, 30 speaks mid(30) with base 30, while 50 or 0 start from the beginning.
        const int offset = (m_resumeAt >= 1 && m_resumeAt < text.size()) ? m_resumeAt : 0;
        m_resumeAt = 0;
        m_chunkBase = offset;
        m_wordStart = 0;
        _setProgress(offset);

        // The first chunk settles only if m_settleFirst was set. The exchange leaves it true, so
        // every later chunk stops the engine and waits first.
        if (std::exchange(m_settleFirst, true)) {
            co_await _engineStop(kStopMs);
            co_await _sleep(kBeforeSpeakMs);
            if (m_runId != run)
                co_return;
        }

        // Whether the chunk failed is judged by whether m_errorCount moved while it was spoken.
        const int before = m_errorCount;
        if (offset != 0)
            text = text.mid(offset);
        co_await _speakChunk(text);
        if (m_runId != run)
            co_return;

        const int after = m_errorCount;
        // A clean chunk clears the count. One failure skips the chunk. A second failure right
        // after, or two failures in one chunk, reaches 2 and triggers recovery, which keeps
        // m_index so the same chunk is tried again.
        if (after == before) {
            m_errorCount = 0;
            ++m_index;
        } else if (after < 2) {
            // Skipped; the count stays so that a second failure soon after recovers.
            ++m_index;
        } else {
            // One recovery per reading; a second one aborts.
            if (m_recoveryUsed) {
                _abort();
                co_return;
            }
            m_recoveryUsed = true;
            qCInfo(lcTts).noquote() << QStringLiteral("TTS auto-recover: reinit engine and retry current chunk");
            co_await _engineStop(kSettingMs);
            // Clearing all of this makes _prepare redo the language and voice setup.
            m_prepared = false;
            m_currentLang.reset();
            m_langByKey.clear();
            m_voices.clear();
            m_errorCount = 0;
            const auto message = co_await _prepare();
            if (m_runId != run)
                co_return;
            if (message) {
                _abort();
                co_return;
            }
        }
        // Published after each chunk, and again after recovery with the index unchanged.
        _publishReading();
    }
    if (m_runId != run)
        co_return;
    // Reaching the end clears the reading and publishes idle.
    m_readingKey.reset();
    m_chunks.clear();
    m_index = 0;
    _publish(TtsStatus::idle());
}

void TtsService::_abort()
{
    // The stop is fired without waiting and without logging.
    _fire([](TtsEngine &e, TtsEngine::Done d) { e.stop(std::move(d)); });
    const QString oldKey = m_readingKey.value_or(QString());
    m_readingKey.reset();
    m_chunks.clear();
    m_index = 0;
    m_paused = false;
    _setProgress(0);
    _publish(TtsStatus::idle(kAbortHead + m_lastError.value_or(kUnknownError) + kAbortTail));
    qCInfo(lcTts).noquote() << QStringLiteral("TTS aborted after auto-recover (was ") + oldKey + QLatin1Char(')');
}

QCoro::Task<void> TtsService::_speakChunk(QString text)
{
    // m_chunkDone is what the engine callbacks and _finishChunk settle to end this chunk.
    auto done = std::make_shared<TtsPending>();
    m_chunkDone = done;

    const EngineOp speak = [text](TtsEngine &e, TtsEngine::Done d) { e.speak(text, std::move(d)); };
    EngineOp first = speak;
    // Marked as sounding before speak, so a stop or start meanwhile knows the engine may be
    // playing.
    m_engineQuiet = false;
    TtsReply r = co_await _guarded(std::move(first), kSpeakMs);
    if (!r.ok) {
        qCInfo(lcTts).noquote() << QStringLiteral("TTS speak failed/timeout (1st): ") + r.error;
        co_await _engineStop(kStopMs);
        co_await _sleep(kRetryPauseMs);
        // If pause, stop or reinit woke this chunk during the retry pause, the retry is skipped.
        if (m_chunkDone != done)
            co_return;
        EngineOp second = speak;
        r = co_await _guarded(std::move(second), kSpeakMs);
        if (!r.ok) {
            qCInfo(lcTts).noquote() << QStringLiteral("TTS speak failed/timeout (2nd): ") + r.error;
            ++m_errorCount;
            m_lastError = kSpeakFailed + r.error;
            _finishChunk();
            co_return;
        }
    }
    // Completion may already have come during the speak call; otherwise the wait is sized to the
    // text. A timeout counts as an error.
    if (!done->settled()) {
        const int seconds = _completionTimeoutSeconds(text.size());
        if (!co_await done->wait(*m_deps.clock, seconds * 1000)) {
            qCInfo(lcTts).noquote() << QStringLiteral("TTS chunk 無完成回調（引擎可能無響應）");
            ++m_errorCount;
            m_lastError = kNoCompletion;
        }
    }
    // Cleared only if no later chunk has replaced it.
    if (m_chunkDone == done)
        m_chunkDone.reset();
}

void TtsService::_finishChunk()
{
    // The exchange settles the waiter at most once and clears the slot, so later callbacks do
    // nothing.
    if (auto done = std::exchange(m_chunkDone, nullptr))
        done->settle();
}

// ---- controls -------------------------------------------------------------------------

void TtsService::pause()
{
    // The resume point is m_chunkBase + m_wordStart, kept only inside 1..length-1. With base 30
    // and a word at 12 in an 80-unit chunk it is 42. Raising m_runId and waking the chunk makes
    // the loop return without advancing m_index.
    if (!m_readingKey || m_paused)
        return;
    m_paused = true;
    const qsizetype length = (m_index >= 0 && m_index < m_chunks.size()) ? m_chunks.at(m_index).size() : 0;
    int offset = m_chunkBase + m_wordStart;
    if (offset < 1 || offset >= length)
        offset = 0;
    m_resumeAt = offset;
    ++m_runId;
    _finishChunk();
    _fire([](TtsEngine &e, TtsEngine::Done d) { e.pause(std::move(d)); }, "TTS pause failed: ");
    _publishReading();
}

QCoro::Task<void> TtsService::resume()
{
    // _loop starts again at m_index and uses m_resumeAt; the chunk is preceded by a stop and a
    // settle.
    if (!m_readingKey || !m_paused)
        co_return;
    m_paused = false;
    co_await _loop();
}

// Ends the reading in progress as far as the loop is concerned: a new
// generation, no key, no chunks, positions back at the start.
void TtsService::_abandonReading()
{
    ++m_runId;
    m_readingKey.reset();
    m_chunks.clear();
    m_index = m_resumeAt = m_chunkBase = m_wordStart = 0;
    m_paused = false;
}

void TtsService::stop()
{
    // Read before the reset; if the engine was sounding, it is marked quiet after kBeforeSpeakMs
    // unless a new generation began.
    const bool sounding = !m_engineQuiet;
    _abandonReading();
    _finishChunk();
    _fire([](TtsEngine &e, TtsEngine::Done d) { e.stop(std::move(d)); }, "TTS stop failed: ");
    _setProgress(0);
    _publish(TtsStatus::idle());
    if (sounding && m_deps.clock) {
        // Once the stopped engine has had its settling time, a reading that
        // starts later finds nothing playing and need not wait again.
        const quint64 run = m_runId;
        // QPointer makes the timer do nothing once the service is destroyed.
        m_deps.clock->after(kBeforeSpeakMs, [self = QPointer<TtsService>(this), run] {
            if (self && self->m_runId == run)
                self->m_engineQuiet = true;
        });
    }
}

void TtsService::stopIf(const QString &key)
{
    // No reading in progress never matches.
    if (m_readingKey == key)
        stop();
}

// Like stop, but it also forgets preparation, so the next start prepares again. It publishes no
// status.
void TtsService::reinit()
{
    _abandonReading();
    m_errorCount = 0;
    m_recoveryUsed = false;
    m_lastError.reset();
    _setProgress(0);
    _finishChunk();
    _fire([](TtsEngine &e, TtsEngine::Done d) { e.stop(std::move(d)); });
    m_prepared = false;
    m_currentLang.reset();
    m_langByKey.clear();
    m_voices.clear();
}

QCoro::Task<void> TtsService::refreshVoices()
{
    // If preparation fails, the refresh ends without probing.
    if (!m_prepared) {
        if (co_await _prepare())
            co_return;
    }
    // The chosen zh language survives the clear, while other keys are rebuilt by the probe.
    // m_currentLang is reset, so the language is set again next time.
    const auto zh = m_langByKey.constFind(QStringLiteral("zh"));
    const std::optional<QString> kept = zh != m_langByKey.cend() ? std::optional<QString>(*zh) : std::nullopt;
    m_langByKey.clear();
    if (kept)
        m_langByKey.insert(QStringLiteral("zh"), *kept);
    co_await _probeVoices();
    m_currentLang.reset();
}

QList<TtsVoice> TtsService::chineseVoices() const
{
    QList<TtsVoice> out;
    // A voice is returned only when its locale maps to the zh key.
    for (const TtsVoice &v : m_voices)
        if (_langKeyOfStatic(v.locale.toLower()) == QLatin1String("zh"))
            out << v;
    return out;
}

// ---- settings -----------------------------------------------------------------------------

namespace {
// Exceptions from the store are swallowed.
template <typename Write>
void writePref(PreferenceStore *prefs, Write write)
{
    if (!prefs)
        return;
    try {
        write(*prefs);
    } catch (...) {
        // The in-memory value stays in force.
    }
}
} // namespace

QCoro::Task<void> TtsService::setVoice(TtsVoice voice)
{
    // The in-memory value and the signal come first, then the store, then the engine, whose reply
    // is not checked.
    m_voiceName = voice.name;
    Q_EMIT settingsChanged();
    writePref(_prefs(), [&](PreferenceStore &p) { p.setString(QLatin1String(kVoiceKey), voice.name); });
    EngineOp op = [args = voice.toArgs()](TtsEngine &e, TtsEngine::Done d) { e.setVoice(args, std::move(d)); };
    co_await _guarded(std::move(op), kSettingMs);
}

QCoro::Task<void> TtsService::useDefaultVoice()
{
    m_voiceName.clear();
    Q_EMIT settingsChanged();
    writePref(_prefs(), [](PreferenceStore &p) { p.setString(QLatin1String(kVoiceKey), QString()); });
    EngineOp op = [](TtsEngine &e, TtsEngine::Done d) { e.clearVoice(std::move(d)); };
    co_await _guarded(std::move(op), kSettingMs);
}

QCoro::Task<void> TtsService::setRate(double rate)
{
    m_rate = clampRate(rate);
    Q_EMIT settingsChanged();
    const double r = m_rate;
    writePref(_prefs(), [r](PreferenceStore &p) { p.setDouble(QLatin1String(kRateKey), r); });
    EngineOp op = [r](TtsEngine &e, TtsEngine::Done d) { e.setSpeechRate(r, std::move(d)); };
    co_await _guarded(std::move(op), kSettingMs);
}

QCoro::Task<void> TtsService::setGenderPitch(std::optional<QString> gender)
{
    // male gives 0.85, female 1.1, and anything else, including no gender, 1.0; both the gender
    // and the pitch are saved.
    m_pitch = gender == QLatin1String("male") ? 0.85 : gender == QLatin1String("female") ? 1.1 : 1.0;
    const double pitch = m_pitch;
    const QString g = gender.value_or(QString());
    writePref(_prefs(), [&](PreferenceStore &p) {
        p.setString(QLatin1String(kGenderKey), g);
        p.setDouble(QLatin1String(kPitchKey), pitch);
    });
    Q_EMIT settingsChanged();
    EngineOp op = [pitch](TtsEngine &e, TtsEngine::Done d) { e.setPitch(pitch, std::move(d)); };
    co_await _guarded(std::move(op), kSettingMs);
}

QString TtsService::genderPitch() const
{
    const PreferenceStore *prefs = _prefs();
    // Reports the saved gender rather than deriving it from m_pitch; without a store it is empty.
    return prefs ? prefs->tryGet<QString>(QLatin1String(kGenderKey)).value_or(QString()) : QString();
}

} // namespace quorvel
