/*
 * Runs the questionnaire screen from first load to exported report. The first recompute loads any
 * stored assessment in progress; later recomputes only rebuild the rows. Age group, version,
 * answers and position drive the question card, and _refresh rebuilds the option rows and emits
 * changed after each edit. Submitting saves, rereads and files the record, then _fillResult builds
 * tiles, history and lesson rows from the storage and the app's search. m_loading blocks edits
 * until start-up ends, and m_busy keeps saves, submissions and exports from overlapping.
 */
#include "assessment/screens/quotient_assessment_view_model.h"

#include "assessment/logging.h"
#include "platform/platform.h"
#include "records/app_state.h"
#include "routes/course_routes.h"
#include "ui/navigator.h"
#include "ui/session.h"
#include "ui/transient_messages.h"

#include <QDir>
#include <QSet>
#include <QFileInfo>

namespace quorvel {

namespace {

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Trims the text; blank or whitespace-only text becomes nothing, so "  x  " gives "x" and "   "
// gives nothing.
std::optional<QString> given(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Without a session (a page shown on its own) nothing can be stored: every
// save fails with the storage's message and nothing is read.
QuotientStorage &storageOf(Session *session)
{
    // One shared storage for every sessionless view model, made on first use and kept for the
    // program's life. Its store getter answers null, and its empty clock falls back to the system
    // clock.
    static QuotientStorage detached({[]() -> PreferenceStore * { return nullptr; }, {}});
    return session ? session->quotientStorage() : detached;
}

} // namespace

// Uses whatever session is current when the page is built.
QuotientAssessmentViewModel::QuotientAssessmentViewModel(QObject *parent)
    : QuotientAssessmentViewModel(Session::current(), parent)
{
}

QuotientAssessmentViewModel::QuotientAssessmentViewModel(Session *session, QObject *parent)
    : ScreenViewModel(session, parent), m_storage(storageOf(session))
{
    // Needs at least one age group; the first one is the default until a stored assessment says
    // otherwise.
    m_ageGroup = QuotientQuestions::getAgeGroups().first();
    _setQuestions(m_ageGroup);
    rebuild();
    // Without a session there is nothing to load, so loading ends here and the rows are built at
    // once. With a session, _startUp does this on the first recompute.
    if (!session) {
        m_loading = false;
        _refresh();
    }
}

// Thresholds are checked from the top: 9 and 8 share the first band, 7 gives the second, 5 the
// third, and 3, 0 or a negative score the last.
QColor QuotientAssessmentViewModel::scoreBandColor(int score)
{
    if (score >= 8)
        return QColor::fromRgba(0xFF3F9D6D);
    if (score >= 6)
        return QColor::fromRgba(0xFF5B8FB0);
    if (score >= 4)
        return QColor::fromRgba(0xFFD98B3A);
    return QColor::fromRgba(0xFFD93025);
}

// Unknown age groups fall back to a fixed word, an invalid completion time uses 1970-01-01, and
// seconds are clamped to one day. Example: 50709 s into the day gives 14, 05, 09, so the name ends
// "-140509.txt".
QString QuotientAssessmentViewModel::exportFileName(const QuotientAssessment &record)
{
    const QString age =
        QuotientQuestions::getAgeGroups().contains(record.ageGroup) ? record.ageGroup : QStringLiteral("其他");
    const QDate d = record.completedAt.isValid() ? record.completedAt.date() : QDate(1970, 1, 1);
    const qint64 secs = std::clamp<qint64>(record.completedAt.usecOfDay() / 1'000'000, 0, 86'399);
    return QStringLiteral("十商測評_%1_%2-%3.txt")
        .arg(age, QString::asprintf("%04d%02d%02d", d.year(), d.month(), d.day()),
             QString::asprintf("%02d%02d%02d", int(secs / 3600), int(secs / 60 % 60), int(secs % 60)));
}

// m_started makes the stored assessment load once. The task runs on in the background with an
// empty continuation, and any later recompute only refreshes.
void QuotientAssessmentViewModel::recompute(Session &)
{
    if (!m_started) {
        m_started = true;
        QCoro::connect(_startUp(), this, [] {});
        return;
    }
    _refresh();
}

QCoro::Task<void> QuotientAssessmentViewModel::_startUp()
{
    // Holding loading true makes chooseAgeGroup, chooseVersion, selectOption and advance ignore
    // input while the stored record is read.
    m_loading = true;
    try {
        const auto stored = co_await m_storage.getCurrentAssessment();
        // Taken right after the read, since that read is what sets the notice and taking it clears
        // it.
        if (const QString notice = m_storage.takeSetAsideNotice(); !notice.isEmpty())
            _message(notice);
        // A stored record restores the settings and answers and becomes m_record, but the result
        // view stays hidden.
        if (stored) {
            m_ageGroup = stored->ageGroup;
            m_version = stored->version;
            m_answers = stored->answers;
            m_record = stored;
        }
        // The questions are reloaded even when nothing was stored, so m_questions matches
        // m_ageGroup before the position is clamped.
        _setQuestions(m_ageGroup);
        // Resume after the answers given; with every question answered, stay on the last.
        m_position = std::clamp(int(m_answers.size()), 0, std::max(0, int(m_questions.size()) - 1));
    } catch (const std::exception &e) {
        _message(QStringLiteral("初始化測評失敗: ") + errorText(e));
    }
    // Cleared on failure too, so a failed start-up still leaves an editable screen.
    m_loading = false;
    _refresh();
}

void QuotientAssessmentViewModel::_setQuestions(const QString &ageGroup)
{
    m_questions = QuotientQuestions::getQuestionsByAgeGroup(ageGroup);
}

// Null whenever the position is outside the list, including an empty list; every question text
// getter then answers empty.
const QuotientQuestion *QuotientAssessmentViewModel::_current() const
{
    if (m_position < 0 || m_position >= m_questions.size())
        return nullptr;
    return &m_questions.at(m_position);
}

// Kept in lastMessage so the page and tests can read it after the transient popup disappears.
void QuotientAssessmentViewModel::_message(const QString &text)
{
    m_lastMessage = text;
    TransientMessages::instance().show(text);
}

// ---------------------------------------------------------------- texts

QString QuotientAssessmentViewModel::title() const
{
    return m_showingResult ? QStringLiteral("測評結果") : QStringLiteral("十商測評");
}

QString QuotientAssessmentViewModel::versionHint() const
{
    return parentVersion() ? QStringLiteral("家長版：回想孩子最近真實的反應來選，不是憑\"我希望他怎樣\"。")
                           : QStringLiteral("自陳版：讓孩子選\"最像我的\"，無評判、不糾正，才說得真話。");
}

QString QuotientAssessmentViewModel::progressText() const
{
    // Shows the position counted from one: position 2 of 20 questions gives "3/20".
    return QStringLiteral("%1/%2").arg(m_position + 1).arg(m_questions.size());
}

double QuotientAssessmentViewModel::progressValue() const
{
    // Position 2 of 20 gives 3/20 = 0.15; an empty list gives 0 rather than dividing by zero.
    return m_questions.isEmpty() ? 0.0 : double(m_position + 1) / double(m_questions.size());
}

QString QuotientAssessmentViewModel::progressCaption() const
{
    return QStringLiteral("【") + m_ageGroup + QStringLiteral("】") + QuotientAssessment::versionLabel(m_version);
}

QString QuotientAssessmentViewModel::questionTag() const
{
    const QuotientQuestion *q = _current();
    return q ? QStringLiteral("第%1題").arg(q->id) : QString();
}

QString QuotientAssessmentViewModel::quotientName() const
{
    const QuotientQuestion *q = _current();
    return q ? q->quotientName : QString();
}

QString QuotientAssessmentViewModel::stem() const
{
    const QuotientQuestion *q = _current();
    return q ? q->stem : QString();
}

bool QuotientAssessmentViewModel::guidanceShown() const
{
    const QuotientQuestion *q = _current();
    return q && m_answers.contains(q->id);
}

QString QuotientAssessmentViewModel::guidance() const
{
    const QuotientQuestion *q = _current();
    return q ? q->quorvelGuidance : QString();
}

bool QuotientAssessmentViewModel::submitShown() const
{
    if (m_questions.isEmpty())
        return false;
    // Every question of the list answered (answers of another list do not count).
    for (const QuotientQuestion &q : m_questions)
        if (!m_answers.contains(q.id))
            return false;
    return true;
}

QString QuotientAssessmentViewModel::infoVersion() const
{
    return m_record ? QuotientAssessment::versionLabel(m_record->version) : QString();
}

QString QuotientAssessmentViewModel::infoChildName() const
{
    return m_record && m_record->childName ? *m_record->childName : QString();
}

QString QuotientAssessmentViewModel::infoDate() const
{
    return m_record ? m_record->completedAt.dateText() : QString();
}

QList<int> QuotientAssessmentViewModel::chartScores() const
{
    QList<int> out;
    if (m_record)
        for (const QuotientScore &s : m_record->scores)
            out << s.score;
    return out;
}

QStringList QuotientAssessmentViewModel::chartNames() const
{
    QStringList out;
    if (m_record)
        for (const QuotientScore &s : m_record->scores)
            out << s.name;
    return out;
}

QString QuotientAssessmentViewModel::chartNote() const
{
    if (!m_record)
        return QString();
    // Whose view the answers are, then what they are for; said once, here.
    const QString whose = m_record->version == QLatin1String("parent")
                              ? QStringLiteral("這是家長對孩子日常表現的觀察")
                              : QStringLiteral("這是孩子對自己日常表現的描述");
    return whose + QStringLiteral("，用來引導平日的陪伴和練習，不是智力測驗，也不是診斷。");
}

QString QuotientAssessmentViewModel::interpretation() const
{
    return m_record ? m_record->getInterpretation() : QString();
}

// Rebuilds one row per option of the current question and marks the answered one, refills the
// result when it is shown, then emits a single changed for every property.
void QuotientAssessmentViewModel::_refresh()
{
    std::vector<QuotientOptionRow> rows;
    if (const QuotientQuestion *q = _current()) {
        const auto it = m_answers.find(q->id);
        for (int i = 0; i < q->options.size(); ++i)
            rows.push_back({i, q->options.at(i), q->getOptionLabel(i), it != m_answers.end() && it->second == i});
    }
    m_options.setRows(std::move(rows));
    if (m_showingResult)
        _fillResult();
    Q_EMIT changed();
}

// Builds the tiles, history rows, change caption and lesson rows of m_record; without a record all
// three lists are emptied and the caption stays empty.
void QuotientAssessmentViewModel::_fillResult()
{
    std::vector<QuotientScoreTileRow> tiles;
    std::vector<QuotientHistoryRow> history;
    m_changeCaption.clear();
    if (!m_record) {
        m_tiles.setRows({});
        m_history.setRows({});
        m_lessons.setRows({});
        return;
    }
    // Earlier completed assessments of the same child (by name; unnamed ones go together).
    std::optional<QuotientAssessment> previous;
    // Ids come newest first, so the first matching earlier record is the most recent one, and it
    // becomes the comparison. The record's own id is skipped.
    for (const QString &id : m_storage.completedIds()) {
        if (id == m_record->id)
            continue;
        const auto earlier = m_storage.completedRecord(id);
        // Names are compared as optionals, so two unnamed records count as the same child.
        if (!earlier || earlier->childName != m_record->childName)
            continue;
        history.push_back({earlier->completedAt.dateText(),
                           earlier->ageGroup + QStringLiteral(" · ")
                               + QuotientAssessment::versionLabel(earlier->version)});
        if (!previous)
            previous = earlier;
    }
    if (previous)
        m_changeCaption = QStringLiteral("箭頭為與 %1 那次測評相比的變化").arg(previous->completedAt.dateText());
    for (const QuotientScore &s : m_record->scores) {
        QString change;
        // A change is shown only when both scores are above zero. Current 7 against earlier 5
        // gives "↑2", 5 against 7 gives "↓2", and equal scores give the level text.
        if (previous && s.score > 0) {
            for (const QuotientScore &p : previous->scores) {
                if (p.code != s.code || p.score <= 0)
                    continue;
                const int d = s.score - p.score;
                change = d > 0 ? QStringLiteral("↑%1").arg(d) : d < 0 ? QStringLiteral("↓%1").arg(-d) : QStringLiteral("持平");
            }
        }
        tiles.push_back({QString::number(s.score), s.name,
                         QStringLiteral("%1/%2").arg(s.answeredCount).arg(s.totalCount), scoreBandColor(s.score),
                         change});
    }
    m_tiles.setRows(std::move(tiles));
    m_history.setRows(std::move(history));
    m_lessons.setRows(_lessonsForWeakest());
}

// Takes the first two quotients of byStrength and up to two lessons for each. The taken set keeps
// a deck from appearing twice across quotients. Reaching two ends only the hit loop, so later
// theme words find each loop ending at once.
std::vector<QuotientLessonRow> QuotientAssessmentViewModel::_lessonsForWeakest() const
{
    constexpr int kQuotients = 2;
    constexpr int kPerQuotient = 2;
    std::vector<QuotientLessonRow> rows;
    AppState *app = this->app();
    if (!app || !m_record)
        return rows;
    const QList<QuotientScore> weakest = m_record->byStrength().mid(0, kQuotients);
    QSet<QString> taken;
    for (const QuotientScore &s : weakest) {
        int found = 0;
        for (const QString &word : QuotientAssessment::themeWords(s.code)) {
            for (const SearchHit &hit : app->search(word)) {
                if (found == kPerQuotient)
                    break;
                const QString key = AppState::deckKey(hit.s, hit.w);
                const Season *season = app->library().season(hit.s);
                // The week is looked up in the hit's season; hits whose season is unknown or whose
                // week is missing are skipped without counting.
                const Week *week = nullptr;
                for (size_t i = 0; season && !week && i < season->weeks.size(); ++i)
                    if (season->weeks[i].week == hit.w && !season->weeks[i].missing)
                        week = &season->weeks[i];
                if (!week || taken.contains(key))
                    continue;
                taken.insert(key);
                QuotientLessonRow r;
                r.quotient = QStringLiteral("%1 %2 分").arg(s.name).arg(s.score);
                r.title = QStringLiteral("%1 · 第%2周 · %3").arg(season->name, week->label, week->title);
                r.accessibleName = r.quotient + QStringLiteral("：") + r.title;
                r.seasonId = hit.s;
                r.week = hit.w;
                rows.push_back(std::move(r));
                ++found;
            }
        }
    }
    return rows;
}

// Out-of-range rows are ignored; the lesson is pushed over this page, so the assessment stays on
// the stack.
void QuotientAssessmentViewModel::openLesson(int row)
{
    const auto &rows = m_lessons.rows();
    if (row < 0 || size_t(row) >= rows.size())
        return;
    Navigator::instance().push(LessonRoute{rows[size_t(row)].seasonId, rows[size_t(row)].week});
}

// ---------------------------------------------------------------- actions

void QuotientAssessmentViewModel::chooseAgeGroup(int index)
{
    // Ignored while loading, out of range, or for the group already chosen. A new group clears the
    // answers, because their ids belong to the old list.
    const QStringList groups = ageGroups();
    if (m_loading || index < 0 || index >= groups.size() || groups.at(index) == m_ageGroup)
        return;
    m_ageGroup = groups.at(index);
    _setQuestions(m_ageGroup);
    m_answers.clear();
    m_position = 0;
    _refresh();
}

void QuotientAssessmentViewModel::chooseVersion(bool parent)
{
    // Switching version also clears the answers and returns to the first question, since answers
    // belong to one version.
    const QString v = parent ? QStringLiteral("parent") : QStringLiteral("self");
    if (m_loading || v == m_version)
        return;
    m_version = v;
    m_answers.clear();
    m_position = 0;
    _refresh();
}

void QuotientAssessmentViewModel::selectOption(int index)
{
    const QuotientQuestion *q = _current();
    // Answers are fixed once the result is shown, and an index outside the current options is
    // ignored.
    if (m_loading || m_showingResult || !q || index < 0 || index >= q->options.size())
        return;
    m_answers[q->id] = index;
    _refresh();
}

void QuotientAssessmentViewModel::moveSelection(int step)
{
    const QuotientQuestion *q = _current();
    if (!q || q->options.isEmpty())
        return;
    const auto it = m_answers.find(q->id);
    // With no answer yet, a forward step starts from -1 and lands on the first option, and a
    // backward step starts past the end and lands on the last. With 4 options and the last
    // selected, +1 clamps to 3 and stays.
    const int from = it != m_answers.end() ? it->second : (step > 0 ? -1 : int(q->options.size()));
    selectOption(std::clamp(from + step, 0, int(q->options.size()) - 1));
}

void QuotientAssessmentViewModel::previous()
{
    // previousShown and nextShown bound the position, so it stays within the list.
    if (m_showingResult || !previousShown())
        return;
    --m_position;
    _refresh();
}

void QuotientAssessmentViewModel::next()
{
    if (m_showingResult || !nextShown())
        return;
    ++m_position;
    _refresh();
}

void QuotientAssessmentViewModel::advance()
{
    // Enter does nothing until the current question is answered. On the last question it asks for
    // submission only when every question is answered.
    if (m_loading || m_showingResult || !guidanceShown())
        return;
    if (nextShown())
        next();
    else if (submitShown())
        Q_EMIT submitRequested();
}

void QuotientAssessmentViewModel::requestSubmit()
{
    // Only emits the signal; the page's dialogs then call submit with the name and note.
    if (!m_showingResult && submitShown() && !m_busy)
        Q_EMIT submitRequested();
}

// Needs at least one answer and no other save, submit or export running.
void QuotientAssessmentViewModel::saveProgress()
{
    if (!saveShown() || m_busy)
        return;
    QCoro::connect(_save(), this, [] {});
}

QCoro::Task<void> QuotientAssessmentViewModel::_save()
{
    m_busy = true;
    try {
        // Progress is stored without a name or notes; those come only at submission.
        co_await m_storage.saveCurrentAssessment(m_ageGroup, m_version, m_answers, std::nullopt, std::nullopt);
        _message(QStringLiteral("進度已保存"));
    } catch (const std::exception &e) {
        _message(QStringLiteral("保存失敗: ") + errorText(e));
    }
    m_busy = false;
    _refresh();
}

// Leaves the version, age group and result view as they are; only the answers, position and record
// are reset.
void QuotientAssessmentViewModel::restart()
{
    m_answers.clear();
    m_position = 0;
    m_record.reset();
    _refresh();
}

void QuotientAssessmentViewModel::submit(const QString &childName, const QString &note)
{
    if (!submitShown() || m_busy || m_showingResult)
        return;
    QCoro::connect(_submit(given(childName), given(note)), this, [] {});
}

QCoro::Task<void> QuotientAssessmentViewModel::_submit(std::optional<QString> childName, std::optional<QString> note)
{
    // Saves with the name and note, rereads the stored record for its id and scores, then files
    // it. If the reread finds nothing, nothing is filed and the result view opens without a
    // record. Any exception leaves the result view closed and m_record unchanged.
    m_busy = true;
    try {
        co_await m_storage.saveCurrentAssessment(m_ageGroup, m_version, m_answers, std::move(childName),
                                                 std::move(note));
        auto record = co_await m_storage.getCurrentAssessment();
        if (record)
            co_await m_storage.completeAssessment(*record);
        m_record = std::move(record);
        m_showingResult = true;
        // A new record drops the earlier export path, so the open buttons never point at another
        // record's file.
        m_exportedPath.clear();
        _message(QStringLiteral("測評完成！"));
    } catch (const std::exception &e) {
        _message(QStringLiteral("提交失敗: ") + errorText(e));
    }
    m_busy = false;
    _refresh();
}

void QuotientAssessmentViewModel::retake()
{
    // Only from the result view; returns to a blank questionnaire with the same settings.
    if (!m_showingResult)
        return;
    m_showingResult = false;
    m_answers.clear();
    m_position = 0;
    m_record.reset();
    m_exportedPath.clear();
    _refresh();
}

void QuotientAssessmentViewModel::exportResult()
{
    // The files come from the session's platform, so there is no export without a session.
    if (!m_record || m_busy || !session())
        return;
    QCoro::connect(_export(), this, [] {});
}

QCoro::Task<void> QuotientAssessmentViewModel::_export()
{
    m_busy = true;
    try {
        const QString report = co_await m_storage.exportAssessmentResult(*m_record);
        FileSystem *files = session()->platform().files.get();
        if (!files)
            throw QuotientStorageError("沒有可寫入的文件夾");
        const QString dir = files->documentsDir();
        // The file name is made only from exportFileName, and the folder is the platform's
        // documents folder.
        const QString path = QDir(dir).filePath(exportFileName(*m_record));
        // Written to a temporary file and renamed: a failed write leaves no half file.
        if (!files->makePath(dir) || !files->writeFile(path, report.toUtf8()))
            throw QuotientStorageError(QStringLiteral("無法寫入 %1").arg(QDir::toNativeSeparators(path)).toStdString());
        // Kept in native form for display; the open actions convert it back before building a file
        // URL.
        m_exportedPath = QDir::toNativeSeparators(path);
        _message(QStringLiteral("結果已導出"));
    } catch (const std::exception &e) {
        _message(QStringLiteral("導出失敗: ") + errorText(e));
    }
    m_busy = false;
    _refresh();
}

void QuotientAssessmentViewModel::openExportedFile()
{
    // Needs an export path and a launcher; a launcher that refuses reports it as a message.
    if (m_exportedPath.isEmpty() || !session() || !session()->platform().urlLauncher)
        return;
    if (!session()->platform().urlLauncher->open(QUrl::fromLocalFile(QDir::fromNativeSeparators(m_exportedPath))))
        _message(QStringLiteral("無法打開文件"));
}

void QuotientAssessmentViewModel::openExportedFolder()
{
    if (m_exportedPath.isEmpty() || !session() || !session()->platform().urlLauncher)
        return;
    // Opens the folder holding the exported file rather than the file itself.
    const QString dir = QFileInfo(QDir::fromNativeSeparators(m_exportedPath)).absolutePath();
    if (!session()->platform().urlLauncher->open(QUrl::fromLocalFile(dir)))
        _message(QStringLiteral("無法打開文件夾"));
}

} // namespace quorvel
