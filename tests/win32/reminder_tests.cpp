// The reminder's Task Scheduler core, run under Wine: the task definition it
// writes, and registering, replacing and deleting the task through the
// scheduler's COM interface (read back the same way).

#include "check.h"
#include "reminder_balloon.h"
#include "task_scheduler_core.h"

#include <shellapi.h>

#include <objbase.h>
#include <taskschd.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;
using namespace quorvel::reminder::win32;

namespace {

// Converts for printable messages: each UTF-16 unit below 0x80 becomes the same char and any other
// unit becomes '?', so the output always has one char per unit, e.g. L"é1" gives "?1".
std::string narrow(const std::wstring &w)
{
    std::string out;
    for (wchar_t c : w)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

bool contains(const std::wstring &text, const std::wstring &part)
{
    return text.find(part) != std::wstring::npos;
}

// Builds the valid baseline task that every test starts from and then alters one field of; the
// tests expect weekday 1 to come out as <Monday />.
WeeklyTask mondayEvening()
{
    WeeklyTask task;
    task.id = 1;
    task.year = 2026;
    task.month = 12;
    task.day = 21;
    task.hour = 20;
    task.minute = 5;
    // 480 minutes east of UTC, which the first test expects written as "+08:00".
    task.utcOffsetMinutes = 8 * 60;
    task.weekday = 1;
    // The space and the '&' in the path check the escaping: the XML must carry "&amp;" in
    // <Command>.
    task.program = L"C:\\Program Files\\Quorvel & Co\\quorvel.exe";
    return task;
}

TEST_CASE("task definition: weekly on the weekday, starting at the zoned time, running the notifier")
{
    const std::wstring xml = taskXml(mondayEvening());
    CHECK(contains(xml, L"<StartBoundary>2026-12-21T20:05:00+08:00</StartBoundary>"));
    CHECK(contains(xml, L"<ScheduleByWeek><DaysOfWeek><Monday /></DaysOfWeek><WeeksInterval>1</WeeksInterval>"));
    CHECK(contains(xml, L"<Command>C:\\Program Files\\Quorvel &amp; Co\\quorvel.exe</Command>"));
    CHECK(contains(xml, L"<Arguments>--remind</Arguments>"));
    CHECK(contains(xml, L"<LogonType>InteractiveToken</LogonType>"));
    CHECK(contains(xml, L"<RunLevel>LeastPrivilege</RunLevel>"));
    CHECK(contains(xml, L"<StartWhenAvailable>true</StartWhenAvailable>"));

    WeeklyTask west = mondayEvening();
    // -(180 + 30) = -210 minutes, expected as "-03:30": the sign, then hours and minutes of the
    // absolute value.
    west.utcOffsetMinutes = -(3 * 60 + 30);
    // Weekday 0 is expected to give <Sunday />, so the numbering runs Sunday = 0, Monday = 1.
    west.weekday = 0;
    const std::wstring westXml = taskXml(west);
    CHECK(contains(westXml, L"T20:05:00-03:30<"));
    CHECK(contains(westXml, L"<Sunday />"));
}

TEST_CASE("task definition: out-of-range fields and unusable program paths give none")
{
    // Each row breaks exactly one field of a valid task and is named for the failure message.
    struct Row {
        const char *what;
        void (*change)(WeeklyTask &);
    };
    const Row rows[] = {
        {"weekday 7", [](WeeklyTask &t) { t.weekday = 7; }},
        {"hour 24", [](WeeklyTask &t) { t.hour = 24; }},
        {"minute -1", [](WeeklyTask &t) { t.minute = -1; }},
        {"month 13", [](WeeklyTask &t) { t.month = 13; }},
        {"offset 15 h", [](WeeklyTask &t) { t.utcOffsetMinutes = 15 * 60; }},
        {"relative path", [](WeeklyTask &t) { t.program = L"quorvel.exe"; }},
        {"quote in path", [](WeeklyTask &t) { t.program = L"C:\\a\" /c calc\\quorvel.exe"; }},
        {"line break in path", [](WeeklyTask &t) { t.program = L"C:\\a\n\\quorvel.exe"; }},
    };
    // A fresh baseline per row means any non-empty XML can only come from the row's own change.
    for (const Row &row : rows) {
        WeeklyTask task = mondayEvening();
        row.change(task);
        CHECK_MSG(taskXml(task).empty(), row.what);
    }
    // A UNC path is absolute, so unlike the relative path above it must still produce a
    // definition.
    WeeklyTask unc = mondayEvening();
    unc.program = L"\\\\server\\share\\quorvel.exe";
    CHECK(!taskXml(unc).empty());
}

// The registered task as the scheduler reports it; null when it is absent.
ComPtr<IRegisteredTask> registeredTask(int id)
{
    // This check talks to the scheduler through its own ITaskService rather than through
    // TaskSchedulerCore, so the test sees what the service really holds; any failed step below
    // returns null, which makes an unreachable service look the same as an absent task.
    ComPtr<ITaskService> service;
    if (FAILED(::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                  reinterpret_cast<void **>(service.GetAddressOf()))))
        return nullptr;
    // Passing the same empty VARIANT for server, user, domain and password connects to the local
    // machine as the current user.
    VARIANT empty;
    ::VariantInit(&empty);
    if (FAILED(service->Connect(empty, empty, empty, empty)))
        return nullptr;
    ComPtr<ITaskFolder> root;
    BSTR rootPath = ::SysAllocString(L"\\");
    const HRESULT folder = service->GetFolder(rootPath, root.GetAddressOf());
    ::SysFreeString(rootPath);
    if (FAILED(folder))
        return nullptr;
    ComPtr<IRegisteredTask> task;
    // taskName(id) is the name the core registers under, so this finds exactly the task scheduled
    // with that id.
    BSTR name = ::SysAllocString(taskName(id).c_str());
    const HRESULT got = root->GetTask(name, task.GetAddressOf());
    ::SysFreeString(name);
    return SUCCEEDED(got) ? task : nullptr;
}

// Returns an empty string when the task is absent or its XML cannot be read, so the contains()
// checks on it then fail instead of crashing.
std::wstring registeredXml(int id)
{
    ComPtr<IRegisteredTask> task = registeredTask(id);
    if (!task)
        return {};
    BSTR xml = nullptr;
    if (FAILED(task->get_Xml(&xml)) || xml == nullptr)
        return {};
    // The text is copied out before the BSTR is freed.
    std::wstring out(xml);
    ::SysFreeString(xml);
    return out;
}

// Turns a machine without a reachable Task Scheduler into a skip with the service's error, not a
// failure.
TaskSchedulerCore connectedCore()
{
    TaskSchedulerCore core;
    const TaskResult connected = core.connect();
    if (!connected.ok)
        SKIP("no Task Scheduler service here: " + narrow(connected.error));
    return core;
}

TEST_CASE("scheduler: registers the task under the reminder's id, replaces it and deletes it")
{
    TaskSchedulerCore core = connectedCore();
    WeeklyTask task = mondayEvening();
    // Each test uses its own id (77, 78, 79) so a task left behind by one cannot satisfy another's
    // checks.
    task.id = 77;
    const TaskResult first = core.schedule(task);
    CHECK_MSG(first.ok, narrow(first.error));
    CHECK(registeredTask(77));
    task.weekday = 4;
    // Scheduling the same id again must succeed, so schedule replaces an existing registration
    // rather than refusing it.
    const TaskResult second = core.schedule(task);
    CHECK_MSG(second.ok, narrow(second.error));
    CHECK(registeredTask(77));
    CHECK(core.cancel(77).ok);
    CHECK(!registeredTask(77));
    // Cancelling what is not there is not a failure.
    CHECK(core.cancel(77).ok);
}

TEST_CASE("scheduler: the registered task holds the weekly trigger and the notifier action")
{
    TaskSchedulerCore core = connectedCore();
    WeeklyTask task = mondayEvening();
    task.id = 79;
    CHECK(core.schedule(task).ok);
    const std::wstring xml = registeredXml(79);
    // The task is cancelled before skipping so it is not left registered under id 79.
    if (contains(xml, L"<Triggers/>") || contains(xml, L"<Exec/>")) {
        core.cancel(79);
        SKIP("Wine's Task Scheduler keeps a task registered from XML without its triggers and actions "
             "(its XML reader does not read them)");
    }
    CHECK_MSG(contains(xml, L"quorvel.exe") && contains(xml, L"--remind"), narrow(xml));
    CHECK_MSG(contains(xml, L"<Monday"), narrow(xml));
    task.weekday = 4;
    CHECK(core.schedule(task).ok);
    const std::wstring replaced = registeredXml(79);
    // Replacing must drop the old Monday trigger, not add Thursday beside it.
    CHECK_MSG(contains(replaced, L"<Thursday") && !contains(replaced, L"<Monday"), narrow(replaced));
    CHECK(core.cancel(79).ok);
}

TEST_CASE("scheduler: an unusable definition is refused before the service is asked")
{
    WeeklyTask task = mondayEvening();
    task.id = 78;
    task.program = L"relative\\quorvel.exe";
    // The core is never connected, so a refusal here shows the path is checked before any service
    // call.
    TaskSchedulerCore core;
    const TaskResult result = core.schedule(task);
    CHECK(!result.ok && !result.error.empty());
    CHECK(!registeredTask(78));
}

// Answers the balloon as the notification area would, once it is up.
LPARAM g_answer = 0;
// Runs from a thread timer every 100 ms until the balloon's window exists, then kills itself so
// the answer is posted exactly once, carried in lParam of WM_APP + 2.
void CALLBACK answerBalloon(HWND, UINT, UINT_PTR timer, DWORD)
{
    const HWND window = ::FindWindowW(L"QuorvelReminder", nullptr);
    if (window == nullptr)
        return;
    ::KillTimer(nullptr, timer);
    ::PostMessageW(window, WM_APP + 2, 0, g_answer);
}

// openProgram counts its calls through the reference and reports programStarts as the launch
// result; an answer of 0 starts no timer, so the balloon gets no reply and must end by waitMs.
BalloonOutcome balloonAnswered(LPARAM answer, bool programStarts, int &opened, DWORD waitMs = 10000)
{
    BalloonOptions options;
    options.waitMs = waitMs;
    options.openProgram = [&] {
        ++opened;
        return programStarts;
    };
    g_answer = answer;
    // A timer with no window calls back only while this thread dispatches messages, which happens
    // inside showReminderBalloon.
    const UINT_PTR timer = answer ? ::SetTimer(nullptr, 0, 100, &answerBalloon) : 0;
    const BalloonOutcome outcome = showReminderBalloon(options);
    // Killed here as well in case the window never appeared, so a stale timer cannot answer the
    // next balloon.
    if (timer)
        ::KillTimer(nullptr, timer);
    return outcome;
}

TEST_CASE("notifier: choosing the notification opens the program; no answer closes it")
{
    int opened = 0;
    const BalloonOutcome clicked = balloonAnswered(NIN_BALLOONUSERCLICK, true, opened);
    if (clicked == BalloonOutcome::NoTray)
        SKIP("no notification area here (Wine under Xvfb runs no system tray)");
    CHECK(clicked == BalloonOutcome::Opened);
    CHECK(opened == 1);

    opened = 0;
    // A click whose launch fails still makes one attempt and reports OpenFailed.
    CHECK(balloonAnswered(NIN_BALLOONUSERCLICK, false, opened) == BalloonOutcome::OpenFailed);
    CHECK(opened == 1);

    opened = 0;
    CHECK(balloonAnswered(NIN_BALLOONTIMEOUT, true, opened) == BalloonOutcome::Closed);
    // With no answer and a 300 ms wait, the balloon must close by itself and open nothing.
    CHECK(balloonAnswered(0, true, opened, 300) == BalloonOutcome::Closed);  // the wait ran out
    CHECK(opened == 0);
    // Every balloon above must have destroyed its window on the way out.
    CHECK(::FindWindowW(L"QuorvelReminder", nullptr) == nullptr);
}

} // namespace

// COM is initialised apartment-threaded once for all tests, since the scheduler tests create COM
// objects; the optional first argument is passed as the test filter.
int wmain(int argc, wchar_t **argv)
{
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string filter;
    if (argc > 1)
        filter = narrow(argv[1]);
    const int code = quorvel::wintest::runAll(filter);
    ::CoUninitialize();
    return code;
}
