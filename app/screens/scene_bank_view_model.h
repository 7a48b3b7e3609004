#pragma once
// The scene bank: every scene of the course, filtered by season and by a plain
// substring of its search text, one tile open at a time with its judgement,
// and "隨機一題" drawing one scene to the top.

#include "screens/choice_judgement.h"
#include "ui/row_list_model.h"
#include "ui/screen_view_model.h"

#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace quorvel {

struct SceneTileRow {
    Q_GADGET
    Q_PROPERTY(QString sceneId MEMBER sceneId)
    Q_PROPERTY(QString source MEMBER source)
    Q_PROPERTY(QString scene MEMBER scene)
    Q_PROPERTY(QString situation MEMBER situation)
    Q_PROPERTY(bool open MEMBER open)
    Q_PROPERTY(QString arrowIcon MEMBER arrowIcon)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)
public:
    QString sceneId;
    QString source;     // "第一季 · 第3周 · 暫停"
    QString scene;
    QString situation;  // shown while closed
    bool open = false;
    QString arrowIcon;  // "expand_less" open, "expand_more" closed
    QString accessibleName;
    bool operator==(const SceneTileRow &) const = default;
};

class SceneTileListModel : public RowListModel<SceneTileRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The scene bank's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

struct SeasonFilterRow {
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(bool chosen MEMBER chosen)
public:
    QString label;
    QString value;
    bool chosen = false;
    bool operator==(const SeasonFilterRow &) const = default;
};

class SeasonFilterListModel : public RowListModel<SeasonFilterRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The scene bank's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

class SceneBankViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(bool showClear READ showClear NOTIFY changed)
    Q_PROPERTY(bool hasScenes READ hasScenes NOTIFY changed)
    Q_PROPERTY(bool showNoMatch READ showNoMatch NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString openSceneId READ openSceneId NOTIFY changed)
    Q_PROPERTY(quorvel::ChoiceJudgement *judgement READ judgement CONSTANT)
    Q_PROPERTY(quorvel::SeasonFilterListModel *filters READ filters CONSTANT)
    Q_PROPERTY(quorvel::SceneTileListModel *tiles READ tiles CONSTANT)
public:
    static constexpr auto kTitle = "此刻怎麼辦 · 場景庫";
    static constexpr auto kNoData = "本版本未打包場景庫數據，更新到新版 App 後即可使用。";
    static constexpr auto kNoMatch = "沒找到相關場景，換個詞試試";
    static constexpr auto kNothingToDraw = "當前篩選下沒有可抽的場景，換個關鍵詞再試試";
    static constexpr auto kPracticeTag = "這一刻 · 開口練習";

    explicit SceneBankViewModel(QObject *parent = nullptr);
    explicit SceneBankViewModel(Session *session, QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString filter() const { return m_filter; }
    // "all", "s1" or "s2"; anything else is ignored.
    void setFilter(const QString &filter);
    bool showClear() const { return !m_query.isEmpty(); }
    bool hasScenes() const { return m_hasScenes; }
    bool showNoMatch() const { return m_hasScenes && m_tiles.count() == 0; }
    QString countText() const { return m_countText; }
    QString openSceneId() const { return m_open.value_or(QString()); }
    ChoiceJudgement *judgement() { return &m_judgement; }
    SeasonFilterListModel *filters() { return &m_filters; }
    SceneTileListModel *tiles() { return &m_tiles; }

    // The listed scenes' ids, in list order.
    QStringList visibleIds() const;

    Q_INVOKABLE void clearQuery() { setQuery({}); }
    // Opens the tile (closing any other) or, when it is open, closes it.
    Q_INVOKABLE void toggle(const QString &sceneId);
    Q_INVOKABLE void collapse();
    // "隨機一題": one of the filtered scenes, uniformly; all filters are then
    // cleared and the drawn scene is listed first and open.
    Q_INVOKABLE void drawRandom();
    // "去這一課": the scene's lesson on top of the scene bank.
    Q_INVOKABLE void openLesson(const QString &sceneId);

    // A number below `bound` (bound > 0), uniformly; the system's random source
    // unless a test sets its own.
    std::function<quint32(quint32 bound)> randomBelow;

Q_SIGNALS:
    // A scene was drawn and now heads the list.
    void drawn();

protected:
    void recompute(Session &session) override;

private:
    std::vector<const SceneItem *> filtered(const Library &library) const;
    const SceneItem *sceneById(const QString &id) const;
    void setOpen(std::optional<QString> id);

    QString m_query;
    QString m_filter = QStringLiteral("all");
    std::optional<QString> m_open;
    std::optional<QString> m_pinned;
    bool m_hasScenes = false;
    QString m_countText;
    ChoiceJudgement m_judgement;
    SeasonFilterListModel m_filters;
    SceneTileListModel m_tiles;
};

} // namespace quorvel
