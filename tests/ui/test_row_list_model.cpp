#include "ui/row_list_model.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

struct ProbeRow {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString text MEMBER text)
public:
    QString key;
    QString text;
};

class ProbeListModel : public RowListModel<ProbeRow> {
    Q_OBJECT
public:
    using RowListModel::RowListModel;
};

std::vector<ProbeRow> rowsOf(const QString &keys, const QString &suffix = {})
{
    std::vector<ProbeRow> rows;
    for (const QChar c : keys)
        rows.push_back({QString(c), QString(c) + suffix});
    return rows;
}

QString keysOf(const ProbeListModel &m)
{
    QString keys;
    for (int i = 0; i < m.rowCount(); ++i)
        keys += m.data(m.index(i), Qt::UserRole + 1).toString();
    return keys;
}

QString byKey(const ProbeRow &r)
{
    return r.key;
}

} // namespace

// Every change of order and number ends in exactly the new rows, announced as
// the checker of item models accepts, and never as a reset.
TEST(RowListModelKeyedUpdate, EndsInTheNewRowsWithoutAReset)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"", "abc"},      {"abc", ""},      {"abc", "abc"},   {"abc", "xabc"},   {"abc", "abcx"},
        {"abc", "axbyc"}, {"abcde", "ace"}, {"abc", "cba"},   {"abcd", "dabc"},  {"abcd", "bcda"},
        {"abcd", "xdyb"}, {"abc", "aabc"},  {"aab", "ab"},    {"abcdef", "fedcba"},
    };
    for (const auto &[before, after] : cases) {
        SCOPED_TRACE((before + " -> " + after).toStdString());
        ProbeListModel model;
        model.setRows(rowsOf(before));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy counts(&model, &RowListModelBase::countChanged);
        model.updateRows(rowsOf(after, "!"), byKey);
        EXPECT_EQ(keysOf(model), after);
        for (int i = 0; i < model.rowCount(); ++i)
            EXPECT_EQ(model.data(model.index(i), Qt::UserRole + 2).toString(), after.mid(i, 1) + "!");
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(counts.count(), before.size() == after.size() ? 0 : 1);
    }
}

// A shown row keeps its place in the view: its index follows it through
// insertions before it and moves, and only rows whose values differ are
// announced as changed.
TEST(RowListModelKeyedUpdate, KeptRowsFollowAndOnlyChangedOnesAreAnnounced)
{
    ProbeListModel model;
    model.setRows(rowsOf("abc"));
    const QPersistentModelIndex b(model.index(1));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    std::vector<ProbeRow> next = rowsOf("xcab");
    next[3].text = "b changed";  // b keeps its key but shows a new text
    model.updateRows(next, byKey);
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(b.row(), 3);
    EXPECT_EQ(model.data(b, Qt::UserRole + 2).toString(), "b changed");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 3);
}

#include "test_row_list_model.moc"
