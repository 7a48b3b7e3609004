#pragma once
// The home screen: progress over the whole course, the way back into the last
// lesson, the weekly rhythm and one card per season. Rebuilt after every change
// of the learner's records.

#include "screens/weekly_practice_view_model.h"
#include "ui/row_list_model.h"
#include "ui/screen_view_model.h"

#include <QColor>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// What one season card shows.
struct SeasonCardRow {
    Q_GADGET
    Q_PROPERTY(QString seasonId MEMBER seasonId)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QColor seasonColor MEMBER seasonColor)
    Q_PROPERTY(QStringList phases MEMBER phases)
    Q_PROPERTY(double ratio MEMBER ratio)
    Q_PROPERTY(QString doneText MEMBER doneText)
public:
    QString seasonId;
    QString name;
    QString subtitle;
    QColor seasonColor;
    QStringList phases;
    double ratio = 0.0;
    QString doneText;  // "已完成 d / t 課"
    bool operator==(const SeasonCardRow &) const = default;
};

// One card per season, in the order of the course.
class SeasonCardListModel : public RowListModel<SeasonCardRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

class HomeViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl logoSource READ logoSource NOTIFY changed)
    Q_PROPERTY(bool hasLogo READ hasLogo NOTIFY changed)
    Q_PROPERTY(QString themeToggleIcon READ themeToggleIcon NOTIFY changed)
    Q_PROPERTY(QString heroLine READ heroLine NOTIFY changed)
    Q_PROPERTY(QString heroButtonText READ heroButtonText NOTIFY changed)
    Q_PROPERTY(QString heroButtonIcon READ heroButtonIcon NOTIFY changed)
    Q_PROPERTY(double ringValue READ ringValue NOTIFY changed)
    Q_PROPERTY(QString ringCaption READ ringCaption NOTIFY changed)
    Q_PROPERTY(bool hasScenes READ hasScenes NOTIFY changed)
    Q_PROPERTY(QString sceneBankLine READ sceneBankLine NOTIFY changed)
    Q_PROPERTY(quorvel::WeeklyPracticeViewModel *weekly READ weekly CONSTANT)
    Q_PROPERTY(quorvel::SeasonCardListModel *seasons READ seasons CONSTANT)
    // What other features place on the home screen (ScreenSlots::kHomeEntries).
    Q_PROPERTY(QList<QUrl> entries READ entries CONSTANT)
public:
    static constexpr auto kLogoAsset = "assets/brand/logo-transparent.png";

    explicit HomeViewModel(QObject *parent = nullptr);
    explicit HomeViewModel(Session *session, QObject *parent = nullptr);

    // Empty when the logo is not among the shipped files: the title bar then
    // shows nothing in its place.
    QUrl logoSource() const { return m_logo; }
    bool hasLogo() const { return !m_logo.isEmpty(); }
    QString themeToggleIcon() const { return m_themeToggleIcon; }
    QString heroLine() const { return m_heroLine; }
    QString heroButtonText() const { return m_heroButtonText; }
    QString heroButtonIcon() const { return m_heroButtonIcon; }
    double ringValue() const { return m_ringValue; }
    QString ringCaption() const { return m_ringCaption; }
    // The scene bank's entry card takes no space when the course has no scenes.
    bool hasScenes() const { return m_sceneCount > 0; }
    QString sceneBankLine() const { return m_sceneBankLine; }
    WeeklyPracticeViewModel *weekly() { return &m_weekly; }
    SeasonCardListModel *seasons() { return &m_seasons; }
    QList<QUrl> entries() const;

    // Dark goes to light; light and "system" go to dark.
    Q_INVOKABLE void toggleThemeMode();
    // The last lesson, or the first season when none was opened yet.
    Q_INVOKABLE void openHero();
    Q_INVOKABLE void openSeason(const QString &seasonId);
    // The "直播課堂" entry.
    Q_INVOKABLE void openLiveRooms();
    // The "我的" entry: the profile.
    Q_INVOKABLE void openProfile();

protected:
    void recompute(Session &session) override;

private:
    QUrl m_logo;
    bool m_logoLooked = false;
    QString m_themeToggleIcon;
    QString m_heroLine;
    QString m_heroButtonText;
    QString m_heroButtonIcon;
    double m_ringValue = 0.0;
    QString m_ringCaption;
    qsizetype m_sceneCount = 0;
    QString m_sceneBankLine;
    WeeklyPracticeViewModel m_weekly;
    SeasonCardListModel m_seasons;
};

} // namespace quorvel
