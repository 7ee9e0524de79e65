#pragma once
// What the host's scheduler made of each of the program's tasks. A task stays stored in the prefix whatever the
// host does with it, so a refusal is the one sign that nothing will start it. It is logged with the scheduler's
// own words when it happens and kept under the product key until the task is saved again and taken, or
// removed, so that every screen of a later run still says that the scan will not run.
#include <string>

// After a save of the task: records what the host's scheduler made of it, logging a refusal. The scheduler's
// words when it refused the task, else empty.
std::wstring NoteHostOutcome(const std::wstring& taskName);
// The task is gone: no refusal of it is kept.
void ForgetHostRefusal(const std::wstring& taskName);
// What the host's scheduler said when it last refused the task; empty when it took it or was never asked.
std::wstring HostRefusal(const std::wstring& taskName);
