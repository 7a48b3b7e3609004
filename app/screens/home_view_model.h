#pragma once
// The home screen: progress over the whole course, the way back into the last
// lesson, the weekly rhythm and one card per season. Rebuilt after every change
// of the learner's records.

#include "screens/weekly_practice_model.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace quorvel {

class AppState;

// One card per season, in the order of the course.
class SeasonCardsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen's view-model owns it.")
public:
    enum Role { SeasonIdRole = Qt::UserRole + 1, NameRole, SubtitleRole, SeasonColorRole, PhasesRole, RatioRole, DoneTextRole };

    struct Card {
        QString seasonId;
        QString name;
        QString subtitle;
        QColor color;
        QStringList phases;
        double ratio = 0.0;
        QString doneText;  // "已完成 d / t 課"
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setCards(std::vector<Card> cards);
    const std::vector<Card> &cards() const { return m_cards; }

private:
    std::vector<Card> m_cards;
};

class HomeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl logoSource READ logoSource CONSTANT)
    Q_PROPERTY(bool hasLogo READ hasLogo CONSTANT)
    Q_PROPERTY(QString themeToggleIcon READ themeToggleIcon NOTIFY changed)
    Q_PROPERTY(QString heroLine READ heroLine NOTIFY changed)
    Q_PROPERTY(QString heroButtonText READ heroButtonText NOTIFY changed)
    Q_PROPERTY(QString heroButtonIcon READ heroButtonIcon NOTIFY changed)
    Q_PROPERTY(double ringValue READ ringValue NOTIFY changed)
    Q_PROPERTY(QString ringCaption READ ringCaption NOTIFY changed)
    Q_PROPERTY(quorvel::WeeklyPracticeModel *weekly READ weekly CONSTANT)
    Q_PROPERTY(quorvel::SeasonCardsModel *seasons READ seasons CONSTANT)
public:
    static constexpr auto kLogoAsset = "assets/brand/logo-transparent.png";

    // The running program's records (AppCtx.app).
    explicit HomeViewModel(QObject *parent = nullptr);
    explicit HomeViewModel(AppState *state, QObject *parent = nullptr);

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
    WeeklyPracticeModel *weekly() { return &m_weekly; }
    SeasonCardsModel *seasons() { return &m_seasons; }

    // Dark goes to light; light and "system" go to dark.
    Q_INVOKABLE void toggleThemeMode();
    // The last lesson, or the first season when none was opened yet.
    Q_INVOKABLE void openHero();
    Q_INVOKABLE void openSeason(const QString &seasonId);
    // Recomputes everything; also called when the screen is shown again.
    Q_INVOKABLE void rebuild();

Q_SIGNALS:
    void changed();

private:
    QPointer<AppState> m_app;
    QUrl m_logo;
    QString m_themeToggleIcon;
    QString m_heroLine;
    QString m_heroButtonText;
    QString m_heroButtonIcon;
    double m_ringValue = 0.0;
    QString m_ringCaption;
    WeeklyPracticeModel m_weekly;
    SeasonCardsModel m_seasons;
};

} // namespace quorvel
