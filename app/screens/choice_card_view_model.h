#pragma once
// A scene judgement: the situation, the possible first sentences, and once the
// learner picks one, whether it fits the child's nature with the lesson's
// feedback. The learner may pick again at any time; nothing is stored.

#include "content/content.h"
#include "ui/row_list_model.h"
#include "ui/screen_view_model.h"

#include <QColor>
#include <optional>
#include <QtQml/qqmlregistration.h>

namespace quorvel {



// One option button of the card.
struct ChoiceOptionRow {
    Q_GADGET
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(double outlineWidth MEMBER outlineWidth)
    Q_PROPERTY(QColor fill MEMBER fill)
    Q_PROPERTY(QColor textColor MEMBER textColor)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(bool picked MEMBER picked)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)
public:
    QString text;
    QColor outline;
    double outlineWidth = 1;
    QColor fill;
    QColor textColor;
    int weight = 500;
    bool picked = false;
    QString accessibleName;
};

class ChoiceOptionListModel : public RowListModel<ChoiceOptionRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A scene judgement's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

class ChoiceCardViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString situation READ situation NOTIFY changed)
    Q_PROPERTY(bool answered READ answered NOTIFY changed)
    Q_PROPERTY(bool fits READ fits NOTIFY changed)
    Q_PROPERTY(QString verdict READ verdict NOTIFY changed)
    Q_PROPERTY(QColor verdictColor READ verdictColor NOTIFY changed)
    Q_PROPERTY(QColor verdictFill READ verdictFill NOTIFY changed)
    Q_PROPERTY(QColor onVerdictFill READ onVerdictFill CONSTANT)
    Q_PROPERTY(QString feedback READ feedback NOTIFY changed)
    Q_PROPERTY(QString insight READ insight NOTIFY changed)
    Q_PROPERTY(QString nudge READ nudge NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
    Q_PROPERTY(quorvel::ChoiceOptionListModel *options READ options CONSTANT)
    // A scene of the scene bank, by its id; the card then titles itself "這一刻 · 開口練習".
    Q_PROPERTY(QString sceneId READ sceneId WRITE setSceneId NOTIFY changed)
public:
    static constexpr QRgb kFitColor = 0xFF2E7D4F;
    static constexpr QRgb kFitFill = 0xFFE9F5EE;
    static constexpr QRgb kMissColor = 0xFFB3402E;
    static constexpr QRgb kMissFill = 0xFFF9ECE8;
    // Text on the pale verdict fills, dark in both themes so it stays legible.
    static constexpr QRgb kOnPaleFill = 0xFF1F1B16;

    explicit ChoiceCardViewModel(QObject *parent = nullptr);
    explicit ChoiceCardViewModel(Session *session, QObject *parent = nullptr);

    // The judgement with its position among the lesson's judgements; a title,
    // when given, replaces the heading made from them.
    void setChoice(const SceneChoice &choice, int index, const QString &title = {});
    QString sceneId() const { return m_sceneId; }
    void setSceneId(const QString &id);

    Q_INVOKABLE void pick(int option);
    std::optional<int> picked() const { return m_picked; }

    QString heading() const { return m_heading; }
    QString situation() const;
    bool answered() const { return m_picked.has_value(); }
    bool fits() const;
    QString verdict() const;
    QColor verdictColor() const;
    QColor verdictFill() const;
    QColor onVerdictFill() const { return QColor::fromRgba(kOnPaleFill); }
    QString feedback() const;
    QString insight() const;
    QString nudge() const;
    QString prompt() const;
    ChoiceOptionListModel *options() { return &m_options; }

protected:
    void recompute(Session &) override;

private:
    void refresh();

    std::optional<SceneChoice> m_choice;
    int m_index = 0;
    QString m_title;
    QString m_heading;
    QString m_sceneId;
    std::optional<int> m_picked;
    ChoiceOptionListModel m_options;
};

} // namespace quorvel
