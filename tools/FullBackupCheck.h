#pragma once
// Whether a full backup is whole. When a backup is made its size and SHA-256 are recorded beside it, and a
// restore compares them before the registry editor is started: a backup cut short or changed since is
// refused before anything is imported. A backup without that record (made before records were kept) must
// at least read as a whole export of the registry.
#include <string>
#include <string_view>

// The record beside a backup: its name followed by ".sha256". The list of backups never shows it, as the
// first "reg" of its name does not end it.
std::wstring FullBackupRecordPath(const std::wstring& backup);

// Empty when the bytes are a whole export of the registry as the registry editor writes one: they parse to
// their end, hold both HKEY_LOCAL_MACHINE and HKEY_USERS, and end with the blank line that closes every
// key. Else why not, for the log.
std::string WholeRegistryExportError(std::string_view bytes);

// Checks a backup the registry editor has just written and records its size and SHA-256 beside it. Empty
// when it is whole and recorded; else why not (nothing is recorded then).
std::string SealFullBackup(const std::wstring& backup);

// Empty when the backup may be restored: it matches its record, or, without a record (or with one that
// cannot be read), it reads as a whole export. Else why not, for the log.
std::string CheckFullBackup(const std::wstring& backup);
