#pragma once
// The first page until the home screen exists: the two seasons with the
// learner's progress in each.

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppState;

class SeasonListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString overallText READ overallText NOTIFY overallChanged)
    Q_PROPERTY(QString themeModeText READ themeModeText NOTIFY overallChanged)
public:
    enum Role { SeasonIdRole = Qt::UserRole + 1, NameRole, SubtitleRole, ProgressTextRole, RatioRole };

    explicit SeasonListModel(QObject *parent = nullptr);
    ~SeasonListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString overallText() const;
    QString themeModeText() const;
    // system -> light -> dark -> system
    Q_INVOKABLE void cycleThemeMode();

Q_SIGNALS:
    void overallChanged();

private:
    void reload();
    AppState *m_state = nullptr;
    int m_listener = 0;
};

} // namespace quorvel
