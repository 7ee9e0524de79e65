#pragma once
// The repair of one problem: its entry type picks one of ten actions; every registry change goes through the
// undo run of the problem's holder, so that it can be restored.
#include <string>

#include "platform/base/WinTypes.h"
#include "scan/EntryType.h"

class CProblem;

// What the repair of a problem does; most actions take their key from the problem's Key, the first two from its
// AlternateKey when it has one.
enum class RepairAction {
  DeleteAlternateTreeAndEmptyParent,  // the key with its subkeys, then its parent when nothing is left in it
  DeleteAlternateKey,                 // the key alone
  DeleteValue,
  DeleteKeyTree,
  DeleteKey,
  DeleteFileExtsKey,   // the extension's key under the alternate key, else under the Key
  DeleteMruEntry,      // the value, and its letter from the MRUList
  DeleteHistoryUrl,    // from the Internet history store, not the registry
  RecycleShortcut,     // the shortcut file to the recycle folder, not the registry
  BlankValue,          // the value set to an empty string
  DropDanglingProgId,  // the extension's default value, and the key when nothing else is left in it
};

// The action of each entry type, indexed by its number.
extern const RepairAction kRepairActionOfType[kEntryTypeCount];

// True when the problem counts as fixed. Runs on the repair worker, with an undo run open.
bool RepairProblem(CProblem& problem);
// Whether the problem's repair is a change of the registry (which reaches the disk with the undo run's close),
// rather than of a file or of the history store (done at once).
bool RepairChangesRegistry(const CProblem& problem);

// "C:\a b\[x].htm" -> "file:///C:/a%20b/%5Bx%5D.htm"; empty stays empty.
void PathToFileUrl(std::wstring& text);
// Deletes the URL from the Internet history store; false when it could not.
bool DeleteUrlFromHistory(const std::wstring& url);
