/*
 * Gathers the read-aloud UI logic. Pure helpers turn the speech engine's status into button and
 * bar texts, a rate label and sleep-timer notes, and a filter passes each engine message on once.
 * A launcher opens the desktop's sound settings, and an adapter lets follow-scrolling move and
 * watch a list item. Two view-models serve the speech settings sheet and the engine guide. The
 * settings view-model loads rate, voice and gender from the session's speech service once, then
 * writes the user's choices back. Its voice refreshes and gender changes run as coroutines that
 * check a QPointer after waiting.
 */
#include "screens/read_aloud_controls.h"

#include "routes/course_routes.h"
#include "ui/navigator.h"
#include "ui/session.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QProcess>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

namespace quorvel {

// The action depends on whether this lesson is the one being read. Any other key, or none, offers
// Start; the current lesson offers Pause while playing and Resume when paused.
TtsActionView ttsActionView(const TtsStatus &status, const QString &lessonKey)
{
    if (status.key != lessonKey)
        return {TtsActionView::Does::Start, QStringLiteral("朗讀這一課"), QStringLiteral("volume_up")};
    if (!status.paused)
        return {TtsActionView::Does::Pause, QStringLiteral("暫停朗讀"), QStringLiteral("pause")};
    return {TtsActionView::Does::Resume, QStringLiteral("繼續朗讀"), QStringLiteral("play")};
}

TtsBarView ttsBarView(const TtsStatus &status)
{
    TtsBarView v;
    // The bar shows whenever any lesson is being read, not only this one.
    v.visible = status.key.has_value();
    v.paused = status.paused;
    v.icon = status.paused ? QStringLiteral("pause") : QStringLiteral("equalizer");
    v.text = status.paused ? QStringLiteral("朗讀已暫停，可以從這裏接着聽") : QStringLiteral("正在朗讀這一課 · 屏幕會跟着走");
    // The index counts the chunks already finished.
    if (status.total >= 2)
        v.counter = QString::number(std::min(status.index, status.total)) + QStringLiteral(" / ") + QString::number(status.total);
    v.toggleText = status.paused ? QStringLiteral("繼續") : QStringLiteral("暫停");
    v.toggleIcon = status.paused ? QStringLiteral("play") : QStringLiteral("pause");
    return v;
}

QString ttsRateLabel(double r)
{
    // The bounds mix inclusive and exclusive tests: 0.40 still gets the second label, 0.50 already
    // gets the fourth, and anything from 0.58 up gets the fastest.
    if (r <= 0.32)
        return QStringLiteral("很慢");
    if (r <= 0.40)
        return QStringLiteral("慢");
    if (r < 0.50)
        return QStringLiteral("稍慢");
    if (r < 0.58)
        return QStringLiteral("正常");
    return QStringLiteral("快");
}

std::optional<QString> TtsNoticeFilter::next(const TtsStatus &status)
{
    // Each distinct message is passed on once. A repeat of the last shown message returns nothing,
    // and a status without a message forgets it. The sequence A, A, none, A therefore yields A,
    // nothing, nothing, A.
    if (!status.message) {
        m_lastShown.reset();
        return std::nullopt;
    }
    if (status.message == m_lastShown)
        return std::nullopt;
    m_lastShown = status.message;
    return status.message;
}

const QList<SleepChoice> &sleepChoices()
{
    using Mode = SleepTimer::Mode;
    // Built on the first call. The list order is the display order, and each mode has one code,
    // which sleepSelected and pickSleep use for lookups.
    static const QList<SleepChoice> choices = {
        {Mode::Off, QStringLiteral("off"), QStringLiteral("關閉")},
        {Mode::EndOfSection, QStringLiteral("section"), QStringLiteral("本節讀完")},
        {Mode::Minutes15, QStringLiteral("15"), QStringLiteral("15 分鐘")},
        {Mode::Minutes30, QStringLiteral("30"), QStringLiteral("30 分鐘")},
    };
    return choices;
}

QString sleepNote(SleepTimer::Mode mode, int minutesLeft)
{
    switch (mode) {
    case SleepTimer::Mode::Off:
        return QStringLiteral("到時只會暫停，按「繼續」可以從停下的地方接着聽。");
    case SleepTimer::Mode::EndOfSection:
        return QStringLiteral("讀完正在讀的這一節，朗讀就暫停。");
    // Any other mode shows the timer's remaining minutes, not the nominal length of the choice.
    default:
        return QStringLiteral("%1 分鐘後暫停朗讀。").arg(minutesLeft);
    }
}

// ---- the desktop's settings ------------------------------------------------------------

namespace {

DesktopSpeechSettings::Launcher &launcher()
{
    // A function-local static, so tests can replace it before its first use. The default looks the
    // program up on the PATH and starts it detached; it fails when the program is not found or
    // does not start.
    static DesktopSpeechSettings::Launcher l = [](const QString &program, const QStringList &args) {
        const QString path = QStandardPaths::findExecutable(program);
        return !path.isEmpty() && QProcess::startDetached(path, args);
    };
    return l;
}

} // namespace

bool DesktopSpeechSettings::open()
{
    // Fixed programs and arguments: the sound panels of the common desktops.
    static const std::pair<const char *, QStringList> candidates[] = {
        {"gnome-control-center", {QStringLiteral("sound")}},
        {"systemsettings", {QStringLiteral("kcm_pulseaudio")}},
        {"xfce4-mixer", {}},
        {"pavucontrol", {}},
    };
    // Candidates are tried in order, and the first that starts ends the search; the result is
    // false when none starts.
    for (const auto &[program, args] : candidates) {
        if (launcher()(QString::fromLatin1(program), args))
            return true;
    }
    return false;
}

void DesktopSpeechSettings::setLauncherForTests(Launcher l)
{
    // The replacement stays in place for the rest of the process.
    launcher() = std::move(l);
}

// ---- the list adapter ---------------------------------------------------------------------

ListFollowView::ListFollowView(QObject *parent) : QObject(parent) {}

ListFollowView::~ListFollowView() = default;

void ListFollowView::setList(QQuickItem *list)
{
    // Any running scroll animation stops before the switch, and the event filter moves from the
    // old list to the new one, so only the current list reports scrolls by hand.
    cancel();
    if (m_list)
        m_list->removeEventFilter(this);
    m_list = list;
    if (m_list)
        m_list->installEventFilter(this);
}

bool ListFollowView::eventFilter(QObject *watched, QEvent *event)
{
    // Wheel events and the navigation keys count as scrolling by hand and are reported through
    // m_onUserScroll; other events pass silently.
    bool byHand = event->type() == QEvent::Wheel;
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
        case Qt::Key_Home: case Qt::Key_End:
            byHand = true;
            break;
        default:
            break;
        }
    }
    if (byHand && m_onUserScroll)
        m_onUserScroll();
    return QObject::eventFilter(watched, event);  // the list still scrolls
}

void ListFollowView::cancel()
{
    if (m_animation)
        m_animation->stop();
}

bool ListFollowView::attached() const
{
    // The list counts as usable only when it is in a window and laid out with a positive height.
    return m_list && m_list->window() && m_list->height() > 0;
}

double ListFollowView::originY() const
{
    return m_list ? m_list->property("originY").toDouble() : 0;
}

double ListFollowView::offset() const
{
    // Offsets are relative to originY, so 0 is the top of the content even when originY is not
    // zero; animateTo and jumpTo add originY back.
    return m_list ? m_list->property("contentY").toDouble() - originY() : 0;
}

double ListFollowView::maxExtent() const
{
    if (!m_list)
        return 0;
    // The scrollable range is the content plus both margins minus the view height, and never below
    // 0. For example, content 1000 with margins 20 and 20 in a list 600 high gives 440.
    const double content = m_list->property("contentHeight").toDouble() + m_list->property("topMargin").toDouble()
                           + m_list->property("bottomMargin").toDouble();
    return std::max(0.0, content - m_list->height());
}

std::optional<FollowView::Geometry> ListFollowView::measure(QObject *anchor) const
{
    auto *item = qobject_cast<QQuickItem *>(anchor);
    // Hidden, windowless or unlaid-out anchors, or a list without height, give no geometry.
    if (!m_list || !item || !item->window() || !item->isVisible() || item->height() <= 0 || m_list->height() <= 0)
        return std::nullopt;
    // The anchor's top is mapped into list coordinates, so its y is relative to the list's visible
    // top.
    const QPointF top = item->mapToItem(m_list, QPointF(0, 0));
    return Geometry{top.y(), item->height(), m_list->height()};
}

void ListFollowView::animateTo(double target, int ms)
{
    if (!m_list)
        return;
    // The animation is made once, parented to this object, and reused.
    if (!m_animation) {
        m_animation = new QPropertyAnimation(this);
        m_animation->setPropertyName("contentY");
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
    }
    m_animation->stop();
    m_animation->setTargetObject(m_list);
    m_animation->setDuration(ms);
    // Starting from the current contentY lets a new target take over mid-animation without a jump.
    m_animation->setStartValue(m_list->property("contentY").toDouble());
    m_animation->setEndValue(originY() + target);
    m_animation->start();
}

void ListFollowView::jumpTo(double target)
{
    // Cancelling first keeps a running animation from overwriting the jump.
    cancel();
    if (m_list)
        m_list->setProperty("contentY", originY() + target);
}

bool ListFollowView::reveal(int block)
{
    // A missing row mapper or a negative row means the block has no card, and the result is false.
    const int row = m_rowOfBlock ? m_rowOfBlock(block) : -1;
    if (!m_list || row < 0)
        return false;
    // Cancelling keeps a running animation from dragging the list away from the revealed row.
    cancel();
    // ListView.Beginning: the list makes the card there at once.
    return QMetaObject::invokeMethod(m_list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
}

bool ListFollowView::animating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

// ---- the settings sheet -------------------------------------------------------------------

TtsSettingsViewModel::TtsSettingsViewModel(QObject *parent) : TtsSettingsViewModel(Session::current(), parent) {}

TtsSettingsViewModel::TtsSettingsViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    // rebuild() runs before the session hookups. Without a session the sheet keeps its defaults
    // and has no voices.
    rebuild();
    if (session) {
        // Sleep timer changes re-emit changed, so the selected code and the note follow the timer.
        connect(&session->sleepTimer(), &SleepTimer::changed, this, &TtsSettingsViewModel::changed);
        setVoices(session->tts().chineseVoices());
        refresh();
    }
}

QVariantList TtsSettingsViewModel::sleepChoiceList()
{
    QVariantList out;
    for (const SleepChoice &c : sleepChoices())
        out << QVariantMap{{QStringLiteral("code"), c.code}, {QStringLiteral("label"), c.label}};
    return out;
}

QString TtsSettingsViewModel::sleepSelected() const
{
    // Without a session the timer reads as Off.
    const SleepTimer::Mode current = session() ? session()->sleepTimer().mode() : SleepTimer::Mode::Off;
    const auto &choices = sleepChoices();
    const auto it = std::find_if(choices.cbegin(), choices.cend(), [&](const SleepChoice &c) { return c.mode == current; });
    // A mode without a matching choice gives an empty code.
    return it != choices.cend() ? it->code : QString();
}

QString TtsSettingsViewModel::sleepNoteText() const
{
    if (!session())
        return sleepNote(SleepTimer::Mode::Off, 0);
    const SleepTimer &timer = session()->sleepTimer();
    return sleepNote(timer.mode(), timer.minutesLeft());
}

void TtsSettingsViewModel::pickSleep(const QString &code)
{
    const auto &choices = sleepChoices();
    const auto it = std::find_if(choices.cbegin(), choices.cend(), [&](const SleepChoice &c) { return c.code == code; });
    // Unknown codes are ignored.
    if (it != choices.cend() && session())
        session()->sleepTimer().set(it->mode);  // the timer announces the change
}

void TtsSettingsViewModel::recompute(Session &session)
{
    // Settings are loaded from the service only on the first call. Later calls keep what the sheet
    // holds, including a rate that was moved but not committed.
    if (m_loaded)
        return;
    m_loaded = true;
    const TtsService &tts = session.tts();
    m_rate = tts.rate();
    m_voice = tts.voiceName();
    m_gender = tts.genderPitch();
}

QString TtsSettingsViewModel::rateText() const
{
    // For example, 0.45 gives the third label, two spaces, then "0.45".
    return ttsRateLabel(m_rate) + QStringLiteral("  ") + QString::number(m_rate, 'f', 2);
}

QVariantList TtsSettingsViewModel::voices() const
{
    QVariantList out;
    for (const TtsVoice &v : m_voices)
        out << QVariantMap{{QStringLiteral("name"), v.name}, {QStringLiteral("label"), v.label()}};
    return out;
}

QVariantList TtsSettingsViewModel::genders()
{
    static const std::pair<const char *, const char *> choices[] = {
        {"", "系統默認"}, {"female", "偏女聲"}, {"male", "偏男聲"}};
    QVariantList out;
    for (const auto &[code, label] : choices)
        out << QVariantMap{{QStringLiteral("code"), QString::fromUtf8(code)}, {QStringLiteral("label"), QString::fromUtf8(label)}};
    return out;
}

// Only the local rate changes here, so the view can follow a drag; commitRate is what applies it
// to the service.
void TtsSettingsViewModel::moveRate(double rate)
{
    // The slider's 22 steps of 0.02.
    const double stepped = std::round((rate - TtsService::kMinRate) / 0.02) * 0.02 + TtsService::kMinRate;
    // The clamp comes after rounding, so values outside the range land on its ends.
    m_rate = std::clamp(stepped, TtsService::kMinRate, TtsService::kMaxRate);
    Q_EMIT changed();
}

void TtsSettingsViewModel::commitRate(double rate)
{
    // The service receives the stepped, clamped value, not the raw argument.
    moveRate(rate);
    if (session())
        session()->tts().setRate(m_rate);
}

void TtsSettingsViewModel::useDefaultVoice()
{
    if (!session())
        return;
    session()->tts().useDefaultVoice();
    // An empty voice name stands for the default voice.
    m_voice.clear();
    Q_EMIT changed();
}

void TtsSettingsViewModel::setVoices(QList<TtsVoice> voices)
{
    // The equality check keeps a refresh that finds the same voices from re-emitting
    // voicesChanged.
    if (voices == m_voices)
        return;
    m_voices = std::move(voices);
    Q_EMIT voicesChanged();
}

void TtsSettingsViewModel::pickVoice(const QString &name)
{
    if (!session())
        return;
    // Names not in the current list are ignored.
    const auto it = std::find_if(m_voices.cbegin(), m_voices.cend(), [&](const TtsVoice &v) { return v.name == name; });
    if (it == m_voices.cend())
        return;
    session()->tts().setVoice(*it);
    m_voice = name;
    Q_EMIT changed();
}

void TtsSettingsViewModel::pickGender(const QString &code)
{
    // Starts the coroutine without awaiting it; its task is not kept.
    if (session())
        _pickGender(code);
}

// The gender changes at once for the view. With a non-empty code, the sheet then switches to the
// first Chinese voice of that gender, if any, and finally sets the pitch preference. self detects
// destruction while the voice change is awaited, before the sheet's own fields are touched again.
QCoro::Task<void> TtsSettingsViewModel::_pickGender(QString code)
{
    QPointer<TtsSettingsViewModel> self(this);
    TtsService &tts = session()->tts();
    m_gender = code;
    Q_EMIT changed();
    if (!code.isEmpty()) {
        const QList<TtsVoice> voices = tts.chineseVoices();
        const auto it = std::find_if(voices.cbegin(), voices.cend(), [&](const TtsVoice &v) { return v.gender == code; });
        if (it != voices.cend()) {
            // Arguments of an awaited call are named locals moved in: GCC 12
            // destroys temporaries made in the call's arguments twice.
            TtsVoice voice = *it;
            co_await tts.setVoice(std::move(voice));
            if (self) {
                // it still points into the local voices, which live in the coroutine frame.
                m_voice = it->name;
                Q_EMIT changed();
            }
        }
    }
    // An empty code becomes an empty optional, which clears the preference.
    std::optional<QString> gender;
    if (!code.isEmpty())
        gender = code;
    co_await tts.setGenderPitch(std::move(gender));
}

void TtsSettingsViewModel::refresh()
{
    // m_busy keeps refreshes from overlapping.
    if (m_busy || !session())
        return;
    _refresh(false);
}

void TtsSettingsViewModel::reinitialise()
{
    if (m_busy || !session())
        return;
    _refresh(true);
}

QCoro::Task<void> TtsSettingsViewModel::_refresh(bool reinit)
{
    QPointer<TtsSettingsViewModel> self(this);
    TtsService &tts = session()->tts();
    // busy is set and announced before waiting, so the view can show progress. If the object is
    // destroyed during the refresh, the coroutine returns without touching its fields.
    m_busy = true;
    Q_EMIT changed();
    // A reinitialisation happens before the voices are probed again.
    if (reinit)
        tts.reinit();
    co_await tts.refreshVoices();
    if (!self)
        co_return;
    setVoices(tts.chineseVoices());
    m_busy = false;
    Q_EMIT changed();
}

bool TtsSettingsViewModel::openSystemSettings()
{
    // The speech service's own settings are tried first, then a desktop sound panel; only when
    // both fail is the guide pushed and false returned.
    if (TtsService::openTtsSettings() || DesktopSpeechSettings::open())
        return true;
    // No settings of the desktop to open: the guide explains the engine.
    Navigator::instance().push(TtsGuideRoute{});
    return false;
}

QColor followAccentColor(bool dark)
{
    // Returns one fixed colour for dark themes and another for light ones.
    return QColor::fromRgba(dark ? 0xFFE2A585 : 0xFFC05F3C);
}

// ---- the engine guide ----------------------------------------------------------------------

TtsGuideViewModel::TtsGuideViewModel(QObject *parent) : TtsGuideViewModel(Session::current(), parent) {}

TtsGuideViewModel::TtsGuideViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    rebuild();
}

namespace {
QVariantMap card(const char *title, const char *body)
{
    // Builds a title and body map, reading both texts as UTF-8.
    return {{QStringLiteral("title"), QString::fromUtf8(title)}, {QStringLiteral("body"), QString::fromUtf8(body)}};
}
} // namespace

QVariantList TtsGuideViewModel::deviceCards()
{
    // A fresh list in display order is returned on each call.
    return {
        card("Linux 桌面版",
             "桌面版自動朗讀用的是本機離線引擎 espeak-ng，不聯網、不下載音頻：\n"
             "中文（普通話）音色隨 espeak-ng 的語音數據一起安裝（套件 espeak-ng-data）\n"
             "想多幾種聲音：用系統的套件管理器安裝 MBROLA 語音（例如 mbrola-cn1），或更新 espeak-ng\n"
             "裝完回到「朗讀設置」點「重新探測本機語音」，就能選到新音色"),
        card("通用安卓（大多機型）",
             "設置 → 更多設置 / 系統 → 語言與輸入法 → 文字轉語音（TTS）輸出\n① 首選引擎選「Google 語音合成」或「訊飛語音」（任一即可）\n"
             "② 點引擎下方的「安裝語音數據 / 設置」，下載「中文（普通話）」語音包\n③ 回到本頁點「檢測本機朗讀引擎」確認"),
        card("華爲 / 榮耀",
             "設置 → 系統和更新 → 語言和輸入法 → 文字轉語音輸出\n若列表爲空：應用市場搜索「訊飛語音引擎」安裝後再進來選它\n"
             "部分老機型在：設置 → 輔助功能 → 無障礙 → 文字轉語音"),
        card("小米 / Redmi",
             "設置 → 更多設置 → 語言與輸入法 → 文字轉語音（TTS）輸出\n引擎選「小愛語音合成」或「Google 語音合成」，下載中文語音數據"),
        card("OPPO / 一加", "設置 → 其他設置 → 文字轉語音（TTS）輸出\n部分機型在：設置 → 系統設置 → 無障礙 → 文字轉語音"),
        card("vivo / iQOO",
             "設置 → 快捷與輔助 → 無障礙 → 文字轉語音（TTS）輸出\n或：設置 → 系統管理 → 語言與輸入法 → 文字轉語音輸出"),
        card("三星",
             "設置 → 常規管理 → 文字轉語音輸出\n推薦選「Samsung TTS」，在它的設置裏下載「中文（普通話）」高品質語音；也可換 Google 語音合成"),
        card("原生 / 其他品牌", "設置 → 系統 → 語言和輸入法 → 文字轉語音輸出\n建議安裝/更新「Google 語音合成」並下載中文語音數據"),
        card("Windows 桌面版",
             "桌面版自動朗讀使用系統語音：\n設置 → 時間和語言 → 語音 → 添加語音 → 勾選「中文（中國）」\n"
             "裝完在 App「我的 → 朗讀設置」裏即可選到中文音色"),
    };
}

QVariantList TtsGuideViewModel::questionCards()
{
    return {
        card("點了朗讀沒反應？",
             "九成是引擎沒選或沒有中文語音包。按「第二步」設置後，回本頁再點一次「檢測本機朗讀引擎」，顯示 ✓ 就能用了。"),
        card("讀到一半就停？",
             "多爲省電策略殺後臺。把 App 加入「電池優化白名單 / 自啓動名單」：設置 → 電池 → 應用耗電管理 → 選「允許後臺運行」（各機型入口略有差異）。"),
        card("聲音機械、像機器人？",
             "換引擎或下載高品質語音：訊飛語音引擎的中文更自然；三星選 Samsung TTS 的高品質中文；Google 語音合成下載中文語音數據。裝完在「我的 → 朗讀設置」裏切換音色。"),
        card("語速太快 / 太慢？", "課程頁右上角「朗讀設置」（滑桿圖標）裏有語速調節，默認比正常語速慢一檔，適合跟讀。"),
        card("不想設置，還想聽怎麼辦？",
             "用「完整錄音」模式：真人錄製的整課音頻，點下載（每課約 5MB）後可離線反覆聽，不依賴任何設置。"),
    };
}

QString TtsGuideViewModel::checkResult(qsizetype voices, const std::optional<QString> &message)
{
    // For example, 3 voices give the success line with 3. With 0 voices and a message, the message
    // is wrapped in full-width brackets before the closing advice.
    if (voices > 0)
        return QStringLiteral("✓ 本機可用：找到 %1 箇中文朗讀音色，自動朗讀可以直接用。").arg(voices);
    QString text = QStringLiteral("✗ 本機暫無中文朗讀音色");
    if (message)
        text += QStringLiteral("（") + *message + QStringLiteral("）");
    return text + QStringLiteral("。請按下面機型路徑開啓或安裝中文語音引擎，裝完回來再點一次檢測。");
}

void TtsGuideViewModel::check()
{
    // A check already running, or a missing session, makes this a no-op.
    if (m_checking || !session())
        return;
    _check();
}

QCoro::Task<void> TtsGuideViewModel::_check()
{
    QPointer<TtsGuideViewModel> self(this);
    TtsService &tts = session()->tts();
    m_checking = true;
    // Clearing the result hides stale text while the check runs.
    m_result.clear();
    Q_EMIT changed();
    co_await tts.refreshVoices();
    if (!self)
        co_return;
    const qsizetype n = tts.chineseVoices().size();
    m_checking = false;
    // The count and the message are both read after the refresh has finished.
    m_result = checkResult(n, tts.status().message);
    Q_EMIT changed();
}

} // namespace quorvel
