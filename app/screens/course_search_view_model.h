#pragma once
// The full-screen course search: hint chips while the query is blank, the hits
// of AppState::search while the learner types. A hit replaces the search page
// with its lesson, on top of the page the search was opened from.

#include "ui/row_list_model.h"
#include "ui/screen_view_model.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

struct SearchResultRow {
    Q_GADGET
    Q_PROPERTY(QString seasonId MEMBER seasonId)
    Q_PROPERTY(int week MEMBER week)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString line MEMBER line)
    Q_PROPERTY(bool done MEMBER done)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)
public:
    QString seasonId;
    int week = 0;
    QString title;  // "第<label>周 · <title>"
    QString line;   // season name, " · ", the snippet, "…"
    bool done = false;
    QString accessibleName;
    bool operator==(const SearchResultRow &) const = default;
};

class SearchResultListModel : public RowListModel<SearchResultRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The search page's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

class CourseSearchViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool showClear READ showClear NOTIFY changed)
    Q_PROPERTY(bool showHints READ showHints NOTIFY changed)
    Q_PROPERTY(bool showNoHits READ showNoHits NOTIFY changed)
    Q_PROPERTY(QStringList hints READ hints CONSTANT)
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY changed)
    Q_PROPERTY(quorvel::SearchResultListModel *results READ results CONSTANT)
public:
    static constexpr auto kHintHeading = "試試這些關鍵詞";
    static constexpr auto kNoHits = "沒有找到相關內容，換個詞試試";

    explicit CourseSearchViewModel(QObject *parent = nullptr);
    explicit CourseSearchViewModel(Session *session, QObject *parent = nullptr);
    ~CourseSearchViewModel() override;

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool showClear() const { return !m_query.isEmpty(); }
    bool showHints() const { return m_showHints; }
    bool showNoHits() const { return !m_showHints && m_results.count() == 0; }
    static QStringList hints();
    SearchResultListModel *results() { return &m_results; }

    // The page tells while it is the one on screen, so Ctrl+F focuses its
    // field instead of opening a second search.
    bool onScreen() const { return shown() == this; }
    void setOnScreen(bool on);
    static CourseSearchViewModel *shown();
    void requestFocus() { Q_EMIT focusRequested(); }

    // A hint chip: its text becomes the query.
    Q_INVOKABLE void useHint(const QString &hint) { setQuery(hint); }
    Q_INVOKABLE void clear() { setQuery({}); }
    // Replaces the search page with the lesson of the row.
    Q_INVOKABLE void open(int row);

Q_SIGNALS:
    void focusRequested();

protected:
    void recompute(Session &session) override;

private:
    QString m_query;
    bool m_showHints = true;
    SearchResultListModel m_results;
};

} // namespace quorvel
