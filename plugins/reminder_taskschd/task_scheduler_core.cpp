/*
 * Builds the Task Scheduler XML for a weekly reminder and registers, replaces or deletes it
 * through the COM ITaskService interface. Each public call opens its own Connection through
 * open(), which creates the service, connects it and fetches the root folder; both interface
 * pointers are released when the Connection goes out of scope. schedule() validates the fields
 * through taskXml() before any COM work, so a bad field never reaches the service. Each failure
 * carries its HRESULT, formatted as eight hex digits by failure().
 */
#include "task_scheduler_core.h"

#include <taskschd.h>
#include <wrl/client.h>

#include <cstdio>

using Microsoft::WRL::ComPtr;

namespace quorvel::reminder::win32 {

namespace {

// Escapes the markup characters in text that goes into an element body (here the program path
// inside Command), so a path containing '&' still yields well-formed XML.
std::wstring xmlEscaped(const std::wstring &text)
{
    std::wstring out;
    for (const wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'\'': out += L"&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// A drive or UNC path without characters that cannot be quoted on a command line.
bool usableProgramPath(const std::wstring &path)
{
    // A drive path needs a letter, a colon, a backslash and at least one more character: "C:\"
    // alone is rejected, "C:\q.exe" passes. A UNC path needs only the leading double backslash.
    const bool drive = path.size() > 3 && path[1] == L':' && path[2] == L'\\' &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    const bool unc = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
    if (!drive && !unc)
        return false;
    // Control characters, DEL and the double quote are rejected anywhere in the path.
    for (const wchar_t c : path)
        if (c < 0x20 || c == L'"' || c == 0x7f)
            return false;
    return true;
}

// Formats up to three ints into a 32-character buffer; patterns that use fewer conversions pass 0
// for the rest.
std::wstring format(const wchar_t *pattern, int a, int b, int c)
{
    wchar_t buffer[32];
    std::swprintf(buffer, 32, pattern, a, b, c);
    return buffer;
}

TaskResult failure(const wchar_t *what, HRESULT hr)
{
    wchar_t code[16];
    // An HRESULT is formatted as unsigned, e.g. E_ACCESSDENIED becomes "0x80070005".
    std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return {false, std::wstring(what) + L" (" + code + L")"};
}

// Members are destroyed in reverse order, so the folder is released before the service it came
// from.
struct Connection {
    ComPtr<ITaskService> service;
    ComPtr<ITaskFolder> root;
};

TaskResult open(Connection &c)
{
    HRESULT hr = ::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                    reinterpret_cast<void **>(c.service.GetAddressOf()));
    if (FAILED(hr))
        return failure(L"the Task Scheduler is not available", hr);
    // With all four VARIANTs empty, Connect targets the local computer with the caller's own
    // credentials.
    VARIANT empty;
    ::VariantInit(&empty);
    hr = c.service->Connect(empty, empty, empty, empty);
    if (FAILED(hr))
        return failure(L"cannot connect to the Task Scheduler", hr);
    // GetFolder takes a BSTR, so the root path "\\" is allocated and then freed right after the
    // call, whether or not it succeeds.
    BSTR rootPath = ::SysAllocString(L"\\");
    hr = c.service->GetFolder(rootPath, c.root.GetAddressOf());
    ::SysFreeString(rootPath);
    if (FAILED(hr))
        return failure(L"cannot open the Task Scheduler's folder", hr);
    return {};
}

} // namespace

std::wstring taskName(int id)
{
    return L"Quorvel weekly reminder " + std::to_wstring(id);
}

std::wstring taskXml(const WeeklyTask &task)
{
    static const wchar_t *const days[] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                          L"Thursday", L"Friday", L"Saturday"};
    // Any out-of-range field yields an empty string, which schedule() reports as an unusable time
    // or path. The offset must be a whole quarter hour within ±14 h.
    if (task.weekday < 0 || task.weekday > 6 || task.hour < 0 || task.hour > 23 || task.minute < 0 ||
        task.minute > 59 || task.year < 2000 || task.year > 9999 || task.month < 1 || task.month > 12 ||
        task.day < 1 || task.day > 31 || task.utcOffsetMinutes < -14 * 60 || task.utcOffsetMinutes > 14 * 60 ||
        task.utcOffsetMinutes % 15 != 0 || !usableProgramPath(task.program))
        return {};
    // The sign is written separately, so the hours and minutes come from the absolute value: -330
    // minutes becomes "-05:30".
    const int offset = task.utcOffsetMinutes < 0 ? -task.utcOffsetMinutes : task.utcOffsetMinutes;
    // For 9:05 with an offset of +480 minutes, the time part is "T09:05:00+08:00". Because the
    // offset is explicit, the trigger stays at the same UTC instant whatever zone the computer is
    // in.
    const std::wstring start = format(L"%04d-%02d-%02d", task.year, task.month, task.day) +
                               format(L"T%02d:%02d:00", task.hour, task.minute, 0) +
                               (task.utcOffsetMinutes < 0 ? L"-" : L"+") +
                               format(L"%02d:%02d", offset / 60, offset % 60, 0);
    // The XML declaration says UTF-16 because the string is handed to RegisterTask as a wide BSTR.
    return L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
           L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
           L"  <RegistrationInfo><Description>Quorvel weekly study reminder</Description></RegistrationInfo>\n"
           L"  <Triggers>\n"
           L"    <CalendarTrigger>\n"
           L"      <StartBoundary>" + start + L"</StartBoundary>\n"
           L"      <Enabled>true</Enabled>\n"
           L"      <ScheduleByWeek><DaysOfWeek><" + days[task.weekday] + L" /></DaysOfWeek>"
           L"<WeeksInterval>1</WeeksInterval></ScheduleByWeek>\n"
           L"    </CalendarTrigger>\n"
           L"  </Triggers>\n"
           L"  <Principals><Principal id=\"Author\"><LogonType>InteractiveToken</LogonType>"
           L"<RunLevel>LeastPrivilege</RunLevel></Principal></Principals>\n"
           L"  <Settings>\n"
           L"    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
           L"    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
           L"    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
           // A reminder missed while the computer was off comes when it is back.
           L"    <StartWhenAvailable>true</StartWhenAvailable>\n"
           L"    <ExecutionTimeLimit>PT12H</ExecutionTimeLimit>\n"
           L"    <Enabled>true</Enabled>\n"
           L"  </Settings>\n"
           L"  <Actions Context=\"Author\"><Exec><Command>" + xmlEscaped(task.program) +
           L"</Command><Arguments>--remind</Arguments></Exec></Actions>\n"
           L"</Task>\n";
}

TaskResult TaskSchedulerCore::connect()
{
    Connection c;
    return open(c);
}

TaskResult TaskSchedulerCore::schedule(const WeeklyTask &task)
{
    // Validation happens before the service is opened, so a bad time or path costs no COM calls.
    const std::wstring xml = taskXml(task);
    if (xml.empty())
        return {false, L"the reminder's time or program path is not usable"};
    Connection c;
    // A failure to open is returned as it is, keeping the message of the step that failed.
    if (TaskResult opened = open(c); !opened.ok)
        return opened;
    BSTR name = ::SysAllocString(taskName(task.id).c_str());
    BSTR definition = ::SysAllocString(xml.c_str());
    VARIANT empty;
    ::VariantInit(&empty);
    // The empty sddl VARIANT registers the task without an explicit security descriptor; the two
    // empty VARIANTs before it pass no user name or password, as the interactive-token logon
    // requires.
    VARIANT sddl;
    ::VariantInit(&sddl);
    ComPtr<IRegisteredTask> registered;
    // TASK_CREATE_OR_UPDATE replaces a task of the same name, so scheduling an id a second time
    // overwrites its trigger instead of adding a duplicate.
    const HRESULT hr = c.root->RegisterTask(name, definition, TASK_CREATE_OR_UPDATE, empty, empty,
                                            TASK_LOGON_INTERACTIVE_TOKEN, sddl, registered.GetAddressOf());
    ::SysFreeString(definition);
    ::SysFreeString(name);
    if (FAILED(hr))
        return failure(L"the reminder task could not be registered", hr);
    return {};
}

TaskResult TaskSchedulerCore::cancel(int id)
{
    Connection c;
    if (TaskResult opened = open(c); !opened.ok)
        return opened;
    BSTR name = ::SysAllocString(taskName(id).c_str());
    const HRESULT hr = c.root->DeleteTask(name, 0);
    ::SysFreeString(name);
    // Deleting a task that does not exist reports ERROR_FILE_NOT_FOUND, which counts as cancelled,
    // so cancel() can be repeated.
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        return failure(L"the reminder task could not be deleted", hr);
    return {};
}

} // namespace quorvel::reminder::win32
