#pragma once
// "我的記錄": the practice notes and 7-day check-ins kept on this device, in
// lesson order, and their export to a readable text file.

#include "ui/row_list_model.h"
#include "ui/screen_view_model.h"

#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// One note on a lesson.
struct NoteItemRow {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString text MEMBER text)
public:
    QString key;    // the deck key
    QString title;  // "第3周 · …"
    QString text;   // as stored
    bool operator==(const NoteItemRow &) const = default;
};

class NoteItemListModel : public RowListModel<NoteItemRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The my-notes view-model owns it.")
public:
    using RowListModel::RowListModel;
};

// The check-ins of one lesson: its heading, then each day's heading and
// one "prompt：answer" line per prompt.
struct PunchCardRow {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString heading MEMBER heading)
    Q_PROPERTY(QVariantList days MEMBER days)
public:
    QString key;
    QString heading;
    QVariantList days;  // {"heading": "第 1 天 · …", "answers": ["prompt：answer", …]}
    bool operator==(const PunchCardRow &) const = default;
};

class PunchCardListModel : public RowListModel<PunchCardRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The my-notes view-model owns it.")
public:
    using RowListModel::RowListModel;
};

class MyNotesViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(bool hasNotes READ hasNotes NOTIFY changed)
    Q_PROPERTY(QString notesHeading READ notesHeading NOTIFY changed)
    Q_PROPERTY(bool hasPunches READ hasPunches NOTIFY changed)
    Q_PROPERTY(QString punchesHeading READ punchesHeading NOTIFY changed)
    Q_PROPERTY(quorvel::NoteItemListModel *notes READ notes CONSTANT)
    Q_PROPERTY(quorvel::PunchCardListModel *punches READ punches CONSTANT)
    Q_PROPERTY(QString exportedPath READ exportedPath NOTIFY exportedPathChanged)
public:
    explicit MyNotesViewModel(QObject *parent = nullptr);
    explicit MyNotesViewModel(Session *session, QObject *parent = nullptr);

    QString title() const { return m_title; }
    bool isEmpty() const { return m_notes.count() == 0 && m_punches.count() == 0; }
    bool hasNotes() const { return m_notes.count() > 0; }
    QString notesHeading() const { return m_notesHeading; }
    bool hasPunches() const { return m_punches.count() > 0; }
    QString punchesHeading() const { return m_punchesHeading; }
    NoteItemListModel *notes() { return &m_notes; }
    PunchCardListModel *punches() { return &m_punches; }
    QString exportedPath() const { return m_exportedPath; }

    // The lesson the note was written on.
    Q_INVOKABLE void openNote(const QString &key);
    // Writes the export file into the documents folder (after the learner
    // confirmed). On success exported() follows; on failure a message says why.
    Q_INVOKABLE bool exportToLocalFile();
    // Hands the file just written to the system's text viewer.
    Q_INVOKABLE void openExportedFile();

    // The export text as of now (what the file receives).
    QString backupText() const;

Q_SIGNALS:
    void exported();
    void exportedPathChanged();

protected:
    void recompute(Session &session) override;

private:
    QString m_title;
    QString m_notesHeading;
    QString m_punchesHeading;
    QString m_exportedPath;
    NoteItemListModel m_notes;
    PunchCardListModel m_punches;
};

} // namespace quorvel
