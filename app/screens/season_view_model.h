#pragma once
// The season screen: the season's figures, then its phases, each with a grid
// of its week cards showing completion and check-ins.

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace quorvel {

class AppState;
struct Season;
struct Week;

// One section per phase of the season, in file order.
class PhaseSectionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The season screen's view-model owns it.")
public:
    enum Role { NameRole = Qt::UserRole + 1, SubRole, PillTextRole, WeeksRole };

    // What a week card shows.
    struct WeekCard {
        int week = 0;
        bool missing = false;
        QString heading;  // "第3周"
        QString title;
        QString info;     // "A 檔 · 約5 分鐘 · 打卡 3/7 · 已完成"
        bool done = false;
        QString icon;     // "bloom", "blossom" or none
        QColor iconColor;
        int iconSize = 0;
        QVariantMap toMap() const;
    };
    struct Section {
        QString name;
        QString sub;
        QString pillText;  // "done / usable 課"
        std::vector<WeekCard> weeks;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSections(std::vector<Section> sections);
    const std::vector<Section> &sections() const { return m_sections; }

private:
    std::vector<Section> m_sections;
};

class SeasonViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString seasonId READ seasonId WRITE setSeasonId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(double ratio READ ratio NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QColor seasonColor READ seasonColor NOTIFY changed)
    Q_PROPERTY(quorvel::PhaseSectionsModel *phases READ phases CONSTANT)
public:
    explicit SeasonViewModel(QObject *parent = nullptr);
    explicit SeasonViewModel(AppState *state, QObject *parent = nullptr);

    QString seasonId() const { return m_seasonId; }
    void setSeasonId(const QString &id);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    double ratio() const { return m_ratio; }
    QString percentText() const { return m_percentText; }
    QColor seasonColor() const { return m_color; }
    PhaseSectionsModel *phases() { return &m_phases; }

    // The info line of a usable week card.
    static QString weekInfo(const AppState &app, const QString &seasonId, const Week &week);

    // Opens the lesson of a usable week; a missing week opens nothing.
    Q_INVOKABLE void openWeek(int week);
    Q_INVOKABLE void rebuild();

Q_SIGNALS:
    void changed();

private:
    const Season *season() const;

    QPointer<AppState> m_app;
    QString m_seasonId;
    QString m_title;
    QString m_subtitle;
    double m_ratio = 0.0;
    QString m_percentText;
    QColor m_color;
    PhaseSectionsModel m_phases;
};

} // namespace quorvel
