/*
 * Builds the "我的記錄" screen from the session's app state. recompute turns the stored notes and
 * check-ins into two row models and three heading strings, and the invokables then act on those
 * rows. Export passes the text from backupText to the file writer and keeps the written path, so
 * openExportedFile can later hand that path to the platform's URL launcher.
 */
#include "personal/screens/my_notes_view_model.h"

#include "personal/backup_export.h"
#include "personal/local_backup.h"
#include "platform/platform.h"
#include "records/app_state.h"
#include "routes/course_routes.h"
#include "ui/navigator.h"
#include "ui/session.h"
#include "ui/transient_messages.h"

#include <QUrl>
#include <algorithm>

namespace quorvel {

MyNotesViewModel::MyNotesViewModel(QObject *parent) : MyNotesViewModel(Session::current(), parent) {}

MyNotesViewModel::MyNotesViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    // Fills the rows and headings at construction, so the first reads from QML already see
    // computed values.
    rebuild();
}

void MyNotesViewModel::recompute(Session &session)
{
    const AppState &app = session.app();
    const Library &lib = app.library();

    std::vector<NoteItemRow> notes;
    for (const auto &[key, text] : app.notes()) {
        // Skips whitespace-only notes and notes whose key matches no week, so the note count in
        // the headings counts only the listed rows.
        if (text.trimmed().isEmpty() || !app.weekByKey(key))
            continue;
        notes.push_back({key, lessonTitleOf(lib, key), text});
    }
    // A stable sort keeps app.notes() order among notes whose keys give equal lessonSortKey
    // values.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const NoteItemRow &a, const NoteItemRow &b) { return lessonSortKey(a.key) < lessonSortKey(b.key); });

    std::vector<PunchCardRow> cards;
    qsizetype days = 0;
    // days sums the records of every check-in key; lessons with 3 and 7 recorded days give days 10
    // but only 2 cards.
    for (const QString &key : punchKeysInOrder(app.punches())) {
        const auto &records = *app.punches().find(key);
        days += qsizetype(records.size());
        // Titles and prompts are looked up by lesson key, so each check-in key is converted first.
        const QString lessonKey = punchKeyToLessonKey(key);
        QVariantList dayList;
        for (const PunchDayText &d : punchDayTexts(records, lessonPromptsOf(lib, lessonKey)))
            dayList << QVariantMap{{QStringLiteral("heading"), d.heading}, {QStringLiteral("answers"), d.answers}};
        cards.push_back({key, lessonTitleOf(lib, lessonKey) + QStringLiteral(" · ") + QString::number(records.size())
                                  + QStringLiteral(" 天"),
                         dayList});
    }

    // With 4 notes and 10 check-in days this gives "我的記錄（筆記 4 · 打卡 10 天）".
    m_title = QStringLiteral("我的記錄（筆記 ") + QString::number(notes.size()) + QStringLiteral(" · 打卡 ")
        + QString::number(days) + QStringLiteral(" 天）");
    m_notesHeading = QStringLiteral("一、實踐筆記（") + QString::number(notes.size()) + QStringLiteral(" 條）");
    m_punchesHeading = QStringLiteral("二、7 天打卡（") + QString::number(cards.size()) + QStringLiteral(" 課 / ")
        + QString::number(days) + QStringLiteral(" 天）");
    m_notes.setRows(std::move(notes));
    m_punches.setRows(std::move(cards));
}

void MyNotesViewModel::openNote(const QString &key)
{
    // Does nothing without app state or when the key gives no lesson with a week; otherwise it
    // pushes that lesson's season and week.
    const AppState *a = app();
    if (!a)
        return;
    const LessonRef ref = lessonByKey(a->library(), key);
    if (!ref.week)
        return;
    Navigator::instance().push(LessonRoute{lessonSeasonOf(a->library(), key), ref.week->week});
}

QString MyNotesViewModel::backupText() const
{
    const AppState *a = app();
    if (!a)
        return {};
    const Library &lib = a->library();
    // Uses the app state's clock, which is the same time that exportToLocalFile uses to name the
    // file.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(a->now());
    return buildBackupText(
        a->notes(), now, [&lib](const QString &k) { return lessonPromptsOf(lib, k); }, a->punches(),
        [&lib](const QString &k) { return lessonTitleOf(lib, k); });
}

bool MyNotesViewModel::exportToLocalFile()
{
    Session *s = session();
    if (!s)
        return false;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(s->app().now());
    const auto &files = s->platform().files;
    // Without a files service an empty folder is passed, and writeBackupFile alone decides the
    // result.
    const BackupWriteResult r =
        writeBackupFile(files ? files->documentsDir() : QString(), backupFileName(now), backupText());
    if (!r.ok) {
        TransientMessages::instance().show(QStringLiteral("導出失敗：") + r.error);
        return false;
    }
    // The path is stored before the signals are emitted, so handlers that read exportedPath get
    // the new file.
    m_exportedPath = r.path;
    Q_EMIT exportedPathChanged();
    Q_EMIT exported();
    return true;
}

void MyNotesViewModel::openExportedFile()
{
    Session *s = session();
    // Needs a successful export first; a missing launcher and a failed open both show the same
    // message with the path.
    if (!s || m_exportedPath.isEmpty())
        return;
    const auto &launcher = s->platform().urlLauncher;
    if (!launcher || !launcher->open(QUrl::fromLocalFile(m_exportedPath)))
        TransientMessages::instance().show(QStringLiteral("無法打開文件：") + m_exportedPath);
}

} // namespace quorvel
