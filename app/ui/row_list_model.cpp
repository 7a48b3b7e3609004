/*
 * Implements the row-type-independent half of the list models: roles are the row gadget's own
 * properties, numbered from Qt::UserRole + 1 in declaration order, and each value is read from the
 * row the subclass returns by rowAt. announce chooses between a full reset and an in-place data
 * change when all rows are replaced.
 */
#include "ui/row_list_model.h"

namespace quorvel {

RowListModelBase::RowListModelBase(const QMetaObject &rowType, QObject *parent)
    : QAbstractListModel(parent), m_rowType(rowType)
{
}

int RowListModelBase::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(size());
}

QVariant RowListModelBase::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Qt::UserRole + 1 maps to the first property the row declares itself and Qt::UserRole + 3 to
    // the third; other roles give an invalid value.
    const int property = role - Qt::UserRole - 1 + m_rowType.propertyOffset();
    if (property < m_rowType.propertyOffset() || property >= m_rowType.propertyCount())
        return {};
    return m_rowType.property(property).readOnGadget(rowAt(index.row()));
}

QHash<int, QByteArray> RowListModelBase::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = m_rowType.propertyOffset(); i < m_rowType.propertyCount(); ++i)
        names.insert(Qt::UserRole + 1 + i - m_rowType.propertyOffset(), m_rowType.property(i).name());
    return names;
}

bool RowListModelBase::sameRow(const void *a, const void *b) const
{
    for (int i = m_rowType.propertyOffset(); i < m_rowType.propertyCount(); ++i) {
        const QMetaProperty p = m_rowType.property(i);
        if (p.readOnGadget(a) != p.readOnGadget(b))
            return false;
    }
    return true;
}

void RowListModelBase::announceRowChanged(qsizetype row)
{
    Q_EMIT dataChanged(index(int(row)), index(int(row)));
}

void RowListModelBase::announce(qsizetype before, qsizetype after, const std::function<void()> &swap)
{
    if (before != after) {
        beginResetModel();
        swap();
        endResetModel();
        Q_EMIT countChanged();
        return;
    }
    swap();
    // With no rows there is no index to announce.
    if (after > 0)
        Q_EMIT dataChanged(index(0), index(int(after) - 1));
}

} // namespace quorvel
