#pragma once
// The read-aloud controls of the lesson screen: what its title-bar action and
// its read-aloud bar show for a speech status, the message notice, the list
// adapter the follow-along scrolls, the settings sheet and the engine guide.

#include "read_aloud/reading_follow.h"
#include "read_aloud/sleep_timer.h"
#include "read_aloud/tts_service.h"
#include "ui/screen_view_model.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QPropertyAnimation;
class QQuickItem;

namespace quorvel {

// The title bar's read-aloud button for a status and this lesson's reading key.
struct TtsActionView {
    enum class Does { Start, Pause, Resume };
    Does does = Does::Start;
    QString tip;
    QString icon;
    bool operator==(const TtsActionView &) const = default;
};
TtsActionView ttsActionView(const TtsStatus &status, const QString &lessonKey);

// The read-aloud bar at the foot of the lesson, shown for a reading of any key.
struct TtsBarView {
    bool visible = false;
    bool paused = false;
    QString icon;
    QString text;
    QString counter;  // empty below 2 chunks
    QString toggleText;
    QString toggleIcon;
    bool operator==(const TtsBarView &) const = default;
};
TtsBarView ttsBarView(const TtsStatus &status);

// The outline colour of the section being read.
QColor followAccentColor(bool dark);

// The label of a speech rate: 很慢, 慢, 稍慢, 正常 or 快.
QString ttsRateLabel(double rate);

// Engine messages of the speech status, each shown once until a status
// without a message comes.
class TtsNoticeFilter {
public:
    // The message to show for this status, if any.
    std::optional<QString> next(const TtsStatus &status);

private:
    std::optional<QString> m_lastShown;
};

// The sleep timer's choices, in display order, and the note under them.
struct SleepChoice {
    SleepTimer::Mode mode;
    QString code;
    QString label;
};
const QList<SleepChoice> &sleepChoices();
QString sleepNote(SleepTimer::Mode mode, int minutesLeft);

// Opens this desktop's speech or sound settings where it has one. The
// launcher is replaceable so tests start no program.
struct DesktopSpeechSettings {
    using Launcher = std::function<bool(const QString &program, const QStringList &args)>;
    static bool open();
    static void setLauncherForTests(Launcher launcher);
};

// The lesson list as the follow-along sees it: a Flickable whose own area
// is the viewport.
class ListFollowView : public QObject, public FollowView {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The lesson screen's view-model owns it.")
public:
    explicit ListFollowView(QObject *parent = nullptr);
    ~ListFollowView() override;

    // The list to scroll; its wheel and key events count as the learner's scrolls.
    Q_INVOKABLE void setList(QQuickItem *list);
    void setOnUserScroll(std::function<void()> fn) { m_onUserScroll = std::move(fn); }
    // The list row of a speakable section, -1 when it has none.
    void setRowOfBlock(std::function<int(int)> fn) { m_rowOfBlock = std::move(fn); }
    // The learner took over: a running animation stops where it is.
    void cancel();

    bool attached() const override;
    double offset() const override;
    double maxExtent() const override;
    std::optional<Geometry> measure(QObject *anchor) const override;
    void animateTo(double offset, int ms) override;
    void jumpTo(double offset) override;
    bool reveal(int block) override;
    bool animating() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double originY() const;

    std::function<void()> m_onUserScroll;
    std::function<int(int)> m_rowOfBlock;
    QPointer<QQuickItem> m_list;
    QPropertyAnimation *m_animation = nullptr;
};

// The read-aloud settings sheet.
class TtsSettingsViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double rate READ rate NOTIFY changed)
    Q_PROPERTY(QString rateText READ rateText NOTIFY changed)
    Q_PROPERTY(QString voice READ voice NOTIFY changed)
    Q_PROPERTY(QString gender READ gender NOTIFY changed)
    // The lists change only when the voices do (and the genders never), so
    // the chips stay and keep the keyboard focus as the pick changes: which
    // one is picked is `voice` and `gender`.
    Q_PROPERTY(QVariantList voices READ voices NOTIFY voicesChanged)
    Q_PROPERTY(QVariantList genders READ genders CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QVariantList sleepChoices READ sleepChoiceList CONSTANT)
    Q_PROPERTY(QString sleepSelected READ sleepSelected NOTIFY changed)
    Q_PROPERTY(QString sleepNote READ sleepNoteText NOTIFY changed)
public:
    explicit TtsSettingsViewModel(QObject *parent = nullptr);
    explicit TtsSettingsViewModel(Session *session, QObject *parent = nullptr);

    double rate() const { return m_rate; }
    // The label, two spaces and the rate with two decimals.
    QString rateText() const;
    QString voice() const { return m_voice; }
    QString gender() const { return m_gender; }
    // Each: {name, label}.
    QVariantList voices() const;
    // Each: {code, label}.
    static QVariantList genders();
    bool busy() const { return m_busy; }
    // Each: {code, label}.
    static QVariantList sleepChoiceList();
    // The code of the timer's mode.
    QString sleepSelected() const;
    QString sleepNoteText() const;

    // While the slider moves.
    Q_INVOKABLE void moveRate(double rate);
    // When it is let go.
    Q_INVOKABLE void commitRate(double rate);
    Q_INVOKABLE void useDefaultVoice();
    Q_INVOKABLE void pickVoice(const QString &name);
    Q_INVOKABLE void pickGender(const QString &code);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void reinitialise();
    // "off", "section", "15" or "30".
    Q_INVOKABLE void pickSleep(const QString &code);
    // Opens the desktop's settings; when it has none, the engine guide
    // opens instead and the answer is false.
    Q_INVOKABLE bool openSystemSettings();

Q_SIGNALS:
    void voicesChanged();

protected:
    void recompute(Session &session) override;

private:
    void setVoices(QList<TtsVoice> voices);
    QCoro::Task<void> _refresh(bool reinit);
    QCoro::Task<void> _pickGender(QString code);

    bool m_loaded = false;
    double m_rate = TtsService::kDefaultRate;
    QString m_voice;
    QString m_gender;
    QList<TtsVoice> m_voices;
    bool m_busy = false;
};

// The engine guide: the check of the engine and the cards of where each
// system keeps its speech settings.
class TtsGuideViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString result READ result NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QVariantList deviceCards READ deviceCards CONSTANT)
    Q_PROPERTY(QVariantList questionCards READ questionCards CONSTANT)
public:
    explicit TtsGuideViewModel(QObject *parent = nullptr);
    explicit TtsGuideViewModel(Session *session, QObject *parent = nullptr);

    QString result() const { return m_result; }
    bool checking() const { return m_checking; }
    // Each: {title, body}; this desktop's card first.
    static QVariantList deviceCards();
    static QVariantList questionCards();
    static QString checkResult(qsizetype voices, const std::optional<QString> &message);

    Q_INVOKABLE void check();

protected:
    void recompute(Session &) override {}

private:
    QCoro::Task<void> _check();

    QString m_result;
    bool m_checking = false;
};

} // namespace quorvel
