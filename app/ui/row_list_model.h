#pragma once
// The base of the list models the screens show. A row is a plain value type
// marked Q_GADGET whose Q_PROPERTYs are the roles, by the same names, so a QML
// delegate declares them as typed `required property` members:
//
//   struct SeasonCardRow { Q_GADGET  Q_PROPERTY(QString name MEMBER name) … };
//   class SeasonCardListModel : public RowListModel<SeasonCardRow> { Q_OBJECT … };
//   delegate: SeasonCard { required property string name … }
//
// A list that changes while it is shown (search results, a room list) is
// updated by row key with updateRows(): rows are inserted, removed and moved
// one by one, so delegates, focus and the scroll position stay.

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <QMetaProperty>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

namespace quorvel {

class RowListModelBase : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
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
    // Whether two rows hold the same value in every role.
    bool sameRow(const void *a, const void *b) const;
    void announceRowChanged(qsizetype row);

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
    // The rows `next`, matched to the shown ones by `key`: rows whose key is
    // gone are removed, new keys inserted, kept rows moved to their new place
    // and announced as changed only when a role's value differs.
    void updateRows(std::vector<Row> next, const std::function<QString(const Row &)> &key)
    {
        const qsizetype before = size();
        QSet<QString> kept;
        for (const Row &r : next)
            kept.insert(key(r));
        for (qsizetype last = size() - 1; last >= 0; --last) {
            if (kept.contains(key(m_rows[size_t(last)])))
                continue;
            qsizetype first = last;
            while (first > 0 && !kept.contains(key(m_rows[size_t(first - 1)])))
                --first;
            beginRemoveRows({}, int(first), int(last));
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
            endRemoveRows();
            last = first;
        }
        for (size_t i = 0; i < next.size(); ++i) {
            const QString k = key(next[i]);
            size_t at = i;
            while (at < m_rows.size() && key(m_rows[at]) != k)
                ++at;
            if (at == m_rows.size()) {
                beginInsertRows({}, int(i), int(i));
                m_rows.insert(m_rows.begin() + qsizetype(i), std::move(next[i]));
                endInsertRows();
                continue;
            }
            if (at != i) {
                beginMoveRows({}, int(at), int(at), {}, int(i));
                Row moved = std::move(m_rows[at]);
                m_rows.erase(m_rows.begin() + qsizetype(at));
                m_rows.insert(m_rows.begin() + qsizetype(i), std::move(moved));
                endMoveRows();
            }
            if (!sameRow(&m_rows[i], &next[i])) {
                m_rows[i] = std::move(next[i]);
                announceRowChanged(qsizetype(i));
            }
        }
        // Rows left over from keys the old list held twice.
        if (m_rows.size() > next.size()) {
            beginRemoveRows({}, int(next.size()), int(m_rows.size()) - 1);
            m_rows.erase(m_rows.begin() + qsizetype(next.size()), m_rows.end());
            endRemoveRows();
        }
        if (size() != before)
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
