#pragma once
// The base of the list models the screens show. A row is a plain value type
// marked Q_GADGET whose Q_PROPERTYs are the roles, by the same names, so a QML
// delegate declares them as typed `required property` members:
//
//   struct SeasonCardRow { Q_GADGET  Q_PROPERTY(QString name MEMBER name) … };
//   class SeasonCardListModel : public RowListModel<SeasonCardRow> { Q_OBJECT … };
//   delegate: SeasonCard { required property string name … }

#include <QAbstractListModel>
#include <QMetaProperty>
#include <functional>
#include <vector>

namespace quorvel {

class RowListModelBase : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();

protected:
    RowListModelBase(const QMetaObject &rowType, QObject *parent);
    virtual qsizetype size() const = 0;
    virtual const void *rowAt(qsizetype i) const = 0;
    // Announces new rows: a reset when their number changed, otherwise a
    // change of every row's data (delegates stay, so nothing flickers).
    void announce(qsizetype before, qsizetype after, const std::function<void()> &swap);

private:
    const QMetaObject &m_rowType;
};

template <typename Row>
class RowListModel : public RowListModelBase {
public:
    explicit RowListModel(QObject *parent = nullptr) : RowListModelBase(Row::staticMetaObject, parent) {}

    void setRows(std::vector<Row> rows)
    {
        announce(qsizetype(m_rows.size()), qsizetype(rows.size()), [&] { m_rows = std::move(rows); });
    }
    // New rows in new delegates, even when their number stays (fields that
    // must start from the rows' values again).
    void resetRows(std::vector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        Q_EMIT countChanged();
    }
    const std::vector<Row> &rows() const { return m_rows; }

protected:
    qsizetype size() const override { return qsizetype(m_rows.size()); }
    const void *rowAt(qsizetype i) const override { return &m_rows[size_t(i)]; }

private:
    std::vector<Row> m_rows;
};

} // namespace quorvel
