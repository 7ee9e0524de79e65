#pragma once
// What the program's exit code tells whoever started it (a scheduled task, a script, a terminal). 0 is a run
// that did what it was asked; every other code names what went wrong.
enum RunExitCode : int {
  kExitDone = 0,
  // The scan did not complete, the prefix's registry could not be read, a file the run had to write was not
  // written, or there is no private runtime folder to keep a second start out.
  kExitNotCompleted = 1,
  // A window was asked for and no display can show it, or the folder named as the prefix is not one.
  kExitNoDisplay = 2,
  // The update check could not ask: no web service is configured.
  kExitNoService = 3,
  // The update check's web service did not answer.
  kExitServiceUnreachable = 4,
  // The web service answered with an HTTP error, a redirect that is not followed, or something that is no
  // update description.
  kExitServiceReplyUnusable = 5,
  // A second start found the program running but no instance took its request in time.
  kExitRequestNotTaken = 6,
  // The user answered the question after a DLL installation that it fixed the problem: the program thanked
  // them and ended.
  kExitDllFixed = 18,
};
