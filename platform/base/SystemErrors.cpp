/*
 * Keeps one constant table of Win32 error codes and HRESULTs, each with its name and message, and
 * looks a code up by its value. The lookup is a linear scan that returns the first match, so the
 * order of the rows decides which message a shared value gets. SystemErrorText tries the code as
 * given, then tries the Win32 code in the low word of an HRESULT built from one. SystemErrorTable
 * exposes every row, duplicates included, for callers that want names as well as texts.
 */
#include "platform/base/SystemErrors.h"

#include <iterator>

namespace mx {
namespace {

// The Win32 codes first: a lookup by value takes the first entry of a code.
constexpr SystemError kErrors[] = {
    {0, "ERROR_SUCCESS", L"The operation completed successfully."},
    {0, "NO_ERROR", L"The operation completed successfully."},
    {1, "ERROR_INVALID_FUNCTION", L"Incorrect function."},
    {2, "ERROR_FILE_NOT_FOUND", L"The system cannot find the file specified."},
    {3, "ERROR_PATH_NOT_FOUND", L"The system cannot find the path specified."},
    {5, "ERROR_ACCESS_DENIED", L"Access is denied."},
    {6, "ERROR_INVALID_HANDLE", L"The handle is invalid."},
    {8, "ERROR_NOT_ENOUGH_MEMORY", L"Not enough memory is available to process this command."},
    {11, "ERROR_BAD_FORMAT", L"An attempt was made to load a program with an incorrect format."},
    {13, "ERROR_INVALID_DATA", L"The data is invalid."},
    {15, "ERROR_INVALID_DRIVE", L"The system cannot find the drive specified."},
    {18, "ERROR_NO_MORE_FILES", L"There are no more files."},
    {19, "ERROR_WRITE_PROTECT", L"The media is write protected."},
    {29, "ERROR_WRITE_FAULT", L"The system cannot write to the specified device."},
    {30, "ERROR_READ_FAULT", L"The system cannot read from the specified device."},
    {32, "ERROR_SHARING_VIOLATION", L"The process cannot access the file because it is being used by another process."},
    {33, "ERROR_LOCK_VIOLATION",
     L"The process cannot access the file because another process has locked a portion of the file."},
    {38, "ERROR_HANDLE_EOF", L"Reached the end of the file."},
    {50, "ERROR_NOT_SUPPORTED", L"The request is not supported."},
    {53, "ERROR_BAD_NETPATH", L"The network path was not found."},
    {80, "ERROR_FILE_EXISTS", L"The file exists."},
    {87, "ERROR_INVALID_PARAMETER", L"The parameter is incorrect."},
    {112, "ERROR_DISK_FULL", L"There is not enough space on the disk."},
    {120, "ERROR_CALL_NOT_IMPLEMENTED", L"This function is not supported on this system."},
    {122, "ERROR_INSUFFICIENT_BUFFER", L"The data area passed to a system call is too small."},
    {123, "ERROR_INVALID_NAME", L"The file name, directory name, or volume label syntax is incorrect."},
    {145, "ERROR_DIR_NOT_EMPTY", L"The directory is not empty."},
    {161, "ERROR_BAD_PATHNAME", L"The specified path is invalid."},
    {183, "ERROR_ALREADY_EXISTS", L"Cannot create a file when that file already exists."},
    {203, "ERROR_ENVVAR_NOT_FOUND", L"The system could not find the environment option that was entered."},
    {206, "ERROR_FILENAME_EXCED_RANGE", L"The file name or extension is too long."},
    {223, "ERROR_FILE_TOO_LARGE", L"The file size exceeds the limit allowed and cannot be saved."},
    {234, "ERROR_MORE_DATA", L"More data is available."},
    {258, "ERROR_WAIT_TIMEOUT", L"The wait operation timed out."},
    {259, "ERROR_NO_MORE_ITEMS", L"No more data is available."},
    {267, "ERROR_DIRECTORY", L"The directory name is invalid."},
    {288, "ERROR_NOT_OWNER", L"Attempt to release a mutex not owned by the caller."},
    {681, "ERROR_STOPPED_ON_SYMLINK", L"The create operation stopped after reaching a symbolic link."},
    {997, "ERROR_IO_PENDING", L"Overlapped I/O operation is in progress."},
    {1009, "ERROR_BADDB", L"The configuration registry database is corrupt."},
    {1010, "ERROR_BADKEY", L"The configuration registry key is invalid."},
    {1011, "ERROR_CANTOPEN", L"The configuration registry key could not be opened."},
    {1012, "ERROR_CANTREAD", L"The configuration registry key could not be read."},
    {1013, "ERROR_CANTWRITE", L"The configuration registry key could not be written."},
    {1016, "ERROR_REGISTRY_IO_FAILED", L"An I/O operation initiated by the registry failed and could not be recovered."},
    {1018, "ERROR_KEY_DELETED", L"Illegal operation attempted on a registry key that has been marked for deletion."},
    {1056, "ERROR_SERVICE_ALREADY_RUNNING", L"An instance of the service is already running."},
    {1058, "ERROR_SERVICE_DISABLED",
     L"The service cannot be started, either because it is disabled or because it has no enabled devices associated "
     L"with it."},
    {1060, "ERROR_SERVICE_DOES_NOT_EXIST", L"The specified service does not exist as an installed service."},
    {1062, "ERROR_SERVICE_NOT_ACTIVE", L"The service has not been started."},
    {1159, "ERROR_MESSAGE_SYNC_ONLY", L"The message can be used only with synchronous operations."},
    {1223, "ERROR_CANCELLED", L"The operation was canceled by the user."},
    {1300, "ERROR_NOT_ALL_ASSIGNED", L"Not all privileges or groups referenced are assigned to the caller."},
    {1313, "ERROR_NO_SUCH_PRIVILEGE", L"A specified privilege does not exist."},
    {1314, "ERROR_PRIVILEGE_NOT_HELD", L"A required privilege is not held by the client."},
    {1400, "ERROR_INVALID_WINDOW_HANDLE", L"Invalid window handle."},
    {1401, "ERROR_INVALID_MENU_HANDLE", L"Invalid menu handle."},
    {1406, "ERROR_TLW_WITH_WSCHILD", L"Cannot create a top-level child window."},
    {1407, "ERROR_CANNOT_FIND_WND_CLASS", L"Cannot find window class."},
    {1408, "ERROR_WINDOW_OF_OTHER_THREAD", L"Invalid window; it belongs to another thread."},
    {1410, "ERROR_CLASS_ALREADY_EXISTS", L"Class already exists."},
    {1411, "ERROR_CLASS_DOES_NOT_EXIST", L"Class does not exist."},
    {1412, "ERROR_CLASS_HAS_WINDOWS", L"Class still has open windows."},
    {1413, "ERROR_INVALID_INDEX", L"Invalid index."},
    {1421, "ERROR_CONTROL_ID_NOT_FOUND", L"Control ID not found."},
    {1444, "ERROR_INVALID_THREAD_ID", L"Invalid thread identifier."},
    {1460, "ERROR_TIMEOUT", L"This operation returned because the timeout period expired."},
    {1812, "ERROR_RESOURCE_DATA_NOT_FOUND", L"The specified image file did not contain a resource section."},
    {1813, "ERROR_RESOURCE_TYPE_NOT_FOUND", L"The specified resource type cannot be found in the image file."},

    {0x00000000u, "S_OK", L"The operation completed successfully."},
    {0x00000001u, "S_FALSE", L"The operation completed, with a false result."},
    {0x00041304u, "SCHED_S_TASK_NO_MORE_RUNS", L"There are no more runs scheduled for this task."},
    {0x00041307u, "SCHED_S_TASK_NO_VALID_TRIGGERS", L"The task has no valid triggers, so it has no scheduled runs."},
    {0x00041308u, "SCHED_S_EVENT_TRIGGER", L"The task runs on an event, so it has no scheduled run times."},
    {0x80004001u, "E_NOTIMPL", L"Not implemented."},
    {0x80004005u, "E_FAIL", L"Unspecified error."},
    {0x8000000Au, "E_PENDING", L"The data necessary to complete this operation is not yet available."},
    {0x8001010Eu, "RPC_E_WRONG_THREAD",
     L"The application called an interface that was marshalled for a different thread."},
    {0x80020006u, "DISP_E_UNKNOWNNAME", L"Unknown name."},
    {0x80020009u, "DISP_E_EXCEPTION", L"Exception occurred."},
    {0x80070005u, "E_ACCESSDENIED", L"Access is denied."},
    {0x8007000Eu, "E_OUTOFMEMORY", L"Not enough memory is available to complete this operation."},
    {0x80070057u, "E_INVALIDARG", L"The parameter is incorrect."},
    {0x800704DCu, "SCHED_E_SERVICE_NOT_CONNECTED", L"The task scheduler service is not connected."},
    {0x800C0002u, "INET_E_INVALID_URL", L"The URL is invalid."},
    {0x800C0005u, "INET_E_RESOURCE_NOT_FOUND", L"The server or proxy was not found."},
    {0x800C0008u, "INET_E_DOWNLOAD_FAILURE", L"The download has failed (the connection was interrupted)."},
    {0x800C0014u, "INET_E_REDIRECT_FAILED", L"The redirection could not be followed."},
};

// Scans the rows in order and stops at the first equal code. Rows for 0 and 1 come before S_OK and
// S_FALSE, so code 1 yields "Incorrect function." and never S_FALSE's text. S_OK's row stays
// reachable only through SystemErrorTable.
const wchar_t* Find(std::uint32_t code) {
  // Codes are compared as unsigned 32-bit values, so an HRESULT must be passed with its bits
  // unchanged (0x80070005u), not sign-extended from a wider type.
  for (const SystemError& e : kErrors)
    if (e.code == code) return e.text;
  // No row has the code; SystemErrorText relies on this null to decide whether to try the low-word
  // fallback.
  return nullptr;
}

}  // namespace

// The span views an array at namespace scope, which lives for the whole program, so a caller may
// keep it. It holds every row, so one value can appear under several names: 0 appears three times
// and 1 twice.
std::span<const SystemError> SystemErrorTable() { return kErrors; }

// At most two scans of the table per call: the code itself, then its low word.
const wchar_t* SystemErrorText(std::uint32_t code) {
  // A direct hit wins, so an HRESULT that has its own row, such as 0x80070005, is answered from
  // that row. 0x80070002 has no row; its top half matches 0x8007, so Find(2) supplies the
  // file-not-found text.
  if (const wchar_t* text = Find(code)) return text;
  // HRESULT_FROM_WIN32: failure, the Win32 facility, the code in the low word.
  if ((code & 0xFFFF0000u) == 0x80070000u) return Find(code & 0xFFFFu);
  // Reached for a code with no row that is not of the 0x8007xxxx form, or whose low word also has
  // no row (0x8007FFFF looks up 0xFFFF and finds nothing).
  return nullptr;
}

}  // namespace mx
