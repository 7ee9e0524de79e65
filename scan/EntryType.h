#pragma once
// What kind of invalid entry a problem is. The value is the number the results file stores and the language
// texts are keyed by (IDS_PROBLEM_DESC_ and IDS_PROBLEM_DETAIL_ followed by the value + 1), so no value may
// change; a problem keeps it as a plain int, and the names convert to it.
namespace EntryType {
enum Id : int {
  MissingClassFile = 0,  // a class's server, handler or DefaultIcon file
  EmptyKey = 1,
  UnregisteredAppId = 2,  // named by a class's AppID value
  UnregisteredClassTypeLib = 3,
  ClassIconWithoutValue = 4,
  UnregisteredMenuHandlerClass = 5,
  AppIdKeyNamesUnregisteredAppId = 6,
  MissingTypeLibFile = 7,
  TypeLibHelpDirWithoutFolder = 8,
  TypeLibEntryWithoutFile = 9,
  MissingTypeLibHelpFolder = 10,
  UnregisteredProxyStubClass = 11,
  UnregisteredInterfaceTypeLib = 12,
  MissingAppPathFile = 13,
  AppPathWithoutValues = 14,
  MissingProgId = 15,
  EmptyFileTypeKey = 16,
  MissingDefaultIconFile = 17,
  DefaultIconWithoutValue = 18,
  UnregisteredFileTypeClass = 19,
  UnreadableMenuHandler = 20,
  InvalidVerbCommand = 21,
  VerbWithoutCommand = 22,
  MissingFontFile = 23,
  MissingHelpFile = 24,
  MissingHtmlHelpFile = 25,
  UnneededFileExts = 26,
  MissingFileDialogHistoryFile = 27,
  MissingRecentFile = 28,
  MissingUserAssistShortcut = 29,
  MissingUserAssistFolder = 30,
  UnusedValue = 31,         // no category reports it; repaired by deleting the value
  InternetHistoryUrl = 32,  // no category reports it
  MissingSharedFile = 33,
  InvalidShortcut = 34,  // Key is the shortcut file's path
  IncompleteUninstallEntry = 35,
  InvalidUninstallEntry = 36,
  MissingSoundFile = 37,
  EmptyStartMenuOrder = 38,
  StartMenuOrderOfMissingFolder = 39,
  StartMenuShortcut = 40,
  InvalidStartupEntry = 41,
  MissingMachineFile = 42,
  MissingUserFile = 43,
};
}  // namespace EntryType

inline constexpr int kEntryTypeCount = EntryType::MissingUserFile + 1;
