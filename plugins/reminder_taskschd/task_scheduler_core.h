#pragma once
// Weekly reminders as Windows Task Scheduler tasks, in plain Win32/COM (no Qt).
// Each reminder is one task in the scheduler's root folder, named after the
// reminder's id, with a weekly calendar trigger and one action: the program's
// notifier mode ("<program>" --remind). Calls are made on a thread where COM is
// initialised.

#include <windows.h>

#include <string>

namespace quorvel::reminder::win32 {

struct WeeklyTask {
    int id = 0;
    // The first occurrence as a date and time of the reminder's zone, with that
    // zone's offset from UTC: the trigger repeats at the same UTC instant
    // every week, whatever the zone of the computer.
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    int hour = 0;
    int minute = 0;
    int utcOffsetMinutes = 0;
    int weekday = 0;       // of that date in the reminder's zone; 0 = Sunday
    std::wstring program;  // absolute path of the program whose notifier runs
};

// "Quorvel weekly reminder <id>".
std::wstring taskName(int id);

// The task's definition in the Task Scheduler's XML; empty when a field is out
// of range or the program is not an absolute path that can be quoted.
std::wstring taskXml(const WeeklyTask &task);

struct TaskResult {
    bool ok = true;
    std::wstring error;  // what failed, with the system's code
};

class TaskSchedulerCore {
public:
    // Connects to the local Task Scheduler service.
    TaskResult connect();
    // Registers the task, replacing one with the same id.
    TaskResult schedule(const WeeklyTask &task);
    // Deletes the task; a task that does not exist counts as cancelled.
    TaskResult cancel(int id);
};

} // namespace quorvel::reminder::win32
