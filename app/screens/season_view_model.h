#pragma once
// The season screen: the season's figures, then its phases, each with a grid
// of its week cards showing completion and check-ins.

#include "ui/row_list_model.h"
#include "ui/screen_view_model.h"

#include <QColor>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppState;
struct Season;
struct Week;

// What one week card shows.
struct WeekCardRow {
    Q_GADGET
    QML_VALUE_TYPE(weekCard)
    Q_PROPERTY(int week MEMBER week)
    Q_PROPERTY(bool missing MEMBER missing)
    Q_PROPERTY(QString heading MEMBER heading)
    Q_PROPERTY(QColor headingColor MEMBER headingColor)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString info MEMBER info)
    Q_PROPERTY(QColor infoColor MEMBER infoColor)
    Q_PROPERTY(bool done MEMBER done)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QColor iconColor MEMBER iconColor)
    Q_PROPERTY(int iconSize MEMBER iconSize)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)
public:
    int week = 0;
    bool missing = false;
    QString heading;  // "第3周"
    QColor headingColor;
    QString title;
    QString info;     // "A 檔 · 約5 分鐘 · 打卡 3/7 · 已完成"
    QColor infoColor;
    bool done = false;
    QString icon;     // "bloom", "blossom" or none
    QColor iconColor;
    int iconSize = 0;
    QString accessibleName;
};

// One section of the season screen: a phase with its weeks.
struct PhaseSectionRow {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString sub MEMBER sub)
    Q_PROPERTY(QString pillText MEMBER pillText)
    Q_PROPERTY(QVariantList weeks READ weekList)
public:
    QString name;
    QString sub;
    QString pillText;  // "done / usable 課"
    std::vector<WeekCardRow> weeks;
    // The weeks for a view's repeater, each a weekCard value.
    QVariantList weekList() const;
};

// One section per phase of the season, in file order.
class PhaseSectionListModel : public RowListModel<PhaseSectionRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The season screen's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

class SeasonViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString seasonId READ seasonId WRITE setSeasonId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(double ratio READ ratio NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QColor seasonColor READ seasonColor NOTIFY changed)
    Q_PROPERTY(quorvel::PhaseSectionListModel *phases READ phases CONSTANT)
public:
    explicit SeasonViewModel(QObject *parent = nullptr);
    explicit SeasonViewModel(Session *session, QObject *parent = nullptr);

    QString seasonId() const { return m_seasonId; }
    void setSeasonId(const QString &id);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    double ratio() const { return m_ratio; }
    QString percentText() const { return m_percentText; }
    QColor seasonColor() const { return m_color; }
    PhaseSectionListModel *phases() { return &m_phases; }

    // The info line of a usable week card.
    static QString weekInfo(const AppState &app, const QString &seasonId, const Week &week);

    // Opens the lesson of a usable week; a missing week opens nothing.
    Q_INVOKABLE void openWeek(int week);

protected:
    void recompute(Session &session) override;

private:
    const Season *season() const;

    QString m_seasonId;
    QString m_title;
    QString m_subtitle;
    double m_ratio = 0.0;
    QString m_percentText;
    QColor m_color;
    PhaseSectionListModel m_phases;
};

} // namespace quorvel
