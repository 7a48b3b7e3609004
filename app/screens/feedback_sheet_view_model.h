#pragma once
// The feedback sheet: the kind chips, the text with its counter, the
// submitting state and the line about reports delivered from the offline
// queue when the sheet opened.

#include "ui/screen_view_model.h"

#include <QCoroTask>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quorvel {

class FeedbackSheetViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList kindLabels READ kindLabels CONSTANT)
    Q_PROPERTY(int kindIndex READ kindIndex NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString flushedLine READ flushedLine NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(QString buttonIcon READ buttonIcon NOTIFY changed)
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
public:
    explicit FeedbackSheetViewModel(QObject *parent = nullptr);
    explicit FeedbackSheetViewModel(Session *session, QObject *parent = nullptr);

    // The sheet opens: kind by index (typo, pronunciation, content, other),
    // where the report is about, and whether the learner's login goes with it
    // (the settings screen sends it, the lesson audio bar does not). Sends
    // what the offline queue holds.
    Q_INVOKABLE void open(int kind, const QString &sectionId = QString(), const QString &stageId = QString(),
                          bool withLogin = false);
    // The sheet is gone: late answers change nothing.
    Q_INVOKABLE void closed();
    Q_INVOKABLE void selectKind(int index);
    Q_INVOKABLE void setText(const QString &text);
    // "提交反饋": sends the report; the message comes as a transient message,
    // and a delivered report closes the sheet.
    Q_INVOKABLE void submit();

    QStringList kindLabels() const;
    int kindIndex() const { return m_kind; }
    QString hint() const;
    QString flushedLine() const;
    bool submitting() const { return m_submitting; }
    QString buttonText() const;
    QString buttonIcon() const { return m_submitting ? QString() : QStringLiteral("send"); }
    QString counter() const;
    int maxLength() const;
    QString text() const { return m_text; }
    int flushed() const { return m_flushed; }

Q_SIGNALS:
    void closeRequested();

protected:
    void recompute(Session &) override {}

private:
    QCoro::Task<void> _flushOnOpen(quint64 generation);
    QCoro::Task<void> _submit(quint64 generation);
    std::optional<QString> token() const;

    int m_kind = 3;
    QString m_text;
    QString m_sectionId;
    QString m_stageId;
    bool m_withLogin = false;
    bool m_submitting = false;
    int m_flushed = 0;
    quint64 m_generation = 0;   // one per opening of the sheet
};

} // namespace quorvel
