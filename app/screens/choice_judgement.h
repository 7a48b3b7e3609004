#pragma once
// A scene judgement as the learner answers it: the situation, the possible
// first sentences, and once one is picked, whether it fits the child's nature
// with the option's feedback and the insight. The learner may pick again at
// any time. Shared by the lesson's judgement cards and the scene bank.

#include "content/content.h"
#include "ui/row_list_model.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quorvel {

// Fixed colours of the verdict; text on their light fills is always dark, so
// it stays legible in the dark theme too.
constexpr QRgb kFitColor = 0xFF2E7D4F;
constexpr QRgb kFitFill = 0xFFE9F5EE;
constexpr QRgb kMissColor = 0xFFB3402E;
constexpr QRgb kMissFill = 0xFFF9ECE8;
constexpr QRgb kOnVerdictFill = 0xFF1F2421;
constexpr QRgb kJudgementTagColor = 0xFFC05F3C;

// One option button. An option that is not the picked one uses the theme's
// outline and card colours (`marked` false).
struct ChoiceOptionRow {
    Q_GADGET
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool marked MEMBER marked)
    Q_PROPERTY(QColor markColor MEMBER markColor)
    Q_PROPERTY(QColor markFill MEMBER markFill)
    Q_PROPERTY(double outlineWidth MEMBER outlineWidth)
    Q_PROPERTY(bool strong MEMBER strong)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)
public:
    int index = 0;
    QString label;
    bool marked = false;
    QColor markColor;
    QColor markFill;
    double outlineWidth = 1.0;
    bool strong = false;
    QString accessibleName;
    bool operator==(const ChoiceOptionRow &) const = default;
};

class ChoiceOptionListModel : public RowListModel<ChoiceOptionRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A judgement owns it.")
public:
    using RowListModel::RowListModel;
};

class ChoiceJudgement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The screen's view-model owns it.")
    Q_PROPERTY(QString tag READ tag NOTIFY changed)
    Q_PROPERTY(QString situation READ situation NOTIFY changed)
    Q_PROPERTY(bool hasPick READ hasPick NOTIFY changed)
    Q_PROPERTY(int picked READ pickedIndex NOTIFY changed)
    Q_PROPERTY(bool fits READ fits NOTIFY changed)
    Q_PROPERTY(QString verdict READ verdict NOTIFY changed)
    Q_PROPERTY(QColor verdictColor READ verdictColor NOTIFY changed)
    Q_PROPERTY(QColor verdictFill READ verdictFill NOTIFY changed)
    Q_PROPERTY(QString feedback READ feedback NOTIFY changed)
    Q_PROPERTY(QString insight READ insight NOTIFY changed)
    Q_PROPERTY(QString retryHint READ retryHint NOTIFY changed)
    Q_PROPERTY(quorvel::ChoiceOptionListModel *options READ options CONSTANT)
    Q_PROPERTY(QColor tagColor READ tagColor CONSTANT)
    Q_PROPERTY(QColor checkColor READ checkColor CONSTANT)
    Q_PROPERTY(QColor onVerdictFill READ onVerdictFill CONSTANT)
public:
    static constexpr auto kPrompt = "如果是你，第一句話會說——";

    explicit ChoiceJudgement(QObject *parent = nullptr);

    // A new judgement, unanswered. `title` replaces the numbered tag.
    void setChoice(const SceneChoice &choice, int index, const QString &title = {});
    // Any option, at any time; an index outside the options is ignored.
    Q_INVOKABLE void pick(int option);

    QString tag() const { return m_tag; }
    QString situation() const { return m_choice.sit; }
    bool hasPick() const { return m_picked.has_value(); }
    int pickedIndex() const { return m_picked.value_or(-1); }
    // The pick is the fitting option. A judgement without a valid `ok` has none.
    bool fits() const;
    QString verdict() const;
    QColor verdictColor() const;
    QColor verdictFill() const;
    // The picked option's feedback; empty when it has none.
    QString feedback() const;
    // "💡 " + insight, only for a fitting pick with an insight.
    QString insight() const;
    // Only after a pick that does not fit.
    QString retryHint() const;
    ChoiceOptionListModel *options() { return &m_options; }
    static QColor tagColor() { return QColor::fromRgba(kJudgementTagColor); }
    static QColor checkColor() { return QColor::fromRgba(kFitColor); }
    static QColor onVerdictFill() { return QColor::fromRgba(kOnVerdictFill); }

Q_SIGNALS:
    void changed();

private:
    void refresh();
    SceneChoice m_choice;
    QString m_tag;
    std::optional<int> m_picked;
    ChoiceOptionListModel m_options;
};

} // namespace quorvel
