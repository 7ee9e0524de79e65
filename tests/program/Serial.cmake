# Read by ctest after the tests were discovered: the program's timed and click-driven window tests run alone.
# The click-driven tests are taken by their suites from the list their discovery leaves (a parameterised test's
# name carries its parameter's bytes, which differ from build to build).
set(mx_serial_program_tests
  "ProgramWindowTest.OpensItsWindowSwitchesScreensByClicksAndClosesLeavingTheRegistryAlone"
  "ProgramWindowTest.ScheduledScanShowsItsPopUpAndEndsWhenItLeaves"
  "ProgramWindowTest.ThePopUpsLinkShowsTheResultsAndTheFirstShowLeavesThemThere"
  "ProgramWindowTest.AnAnalysisLeavesNoHiveCopyOnceTheProgramEnds"
  "ProgramWindowTest.TheKeyboardReachesTheProgramThePageKeepsTheBrowsersShortcutsOff"
  "ProgramWindowTest.CloseToTheTrayShowsTheIconOnTheDesktopsTrayWhichRestoresAndOpensItsMenu"
  "ProgramWindowTest.ADragOnTheTopBandMovesTheWindow"
  "ProgramWindowTest.TheMinimiseButtonIconifiesTheWindowWhichComesBackFromTheTaskbar"
  "UnattendedProgramOnADisplay.TwoWindowStartsBesideAnEndingScanAlwaysLeaveExactlyOneWindow")
# A scan, its repair and a second scan; a user's way through the screens; a scan followed in three languages;
# the context menus used by X events; the program on screens of other sizes and on one that changes size; the
# dialogs kept in front of the main window under two window managers; the program by the keyboard.
set(mx_clicked_suites ProgramRepairTest JourneyTest JourneyInLanguage ScanFlowProgramTest ProgramMenuTest
                      ScreenOfItsSize ScreenChangingTest DialogInFront ProgramByKeyboard ProgramKeys)
# The unattended runs with a display and without, and the starts beside an ending run.
set(mx_unattended_suites UnattendedProgramOnADisplay UnattendedRunOnADisplay UnattendedProgramWithoutADisplay)
set(mx_waiting_tests)
foreach(test IN LISTS program_tests_TESTS)
  # The suite, without the prefix of an instantiation ("Languages/ScanFlowProgramTest.Runs/0").
  string(REGEX REPLACE "\\..*$" "" suite "${test}")
  string(REGEX REPLACE "^.*/" "" suite "${suite}")
  # list(FIND), not if(IN_LIST): ctest reads this file under the oldest policies.
  list(FIND mx_clicked_suites "${suite}" clicked)
  list(FIND mx_unattended_suites "${suite}" unattended)
  list(FIND mx_serial_program_tests "${test}" serial)
  if(NOT clicked EQUAL -1)
    list(APPEND mx_serial_program_tests "${test}")
  elseif(NOT unattended EQUAL -1 AND serial EQUAL -1)
    list(APPEND mx_waiting_tests "${test}")
  endif()
endforeach()
set_tests_properties(${mx_serial_program_tests} PROPERTIES RUN_SERIAL TRUE)
# The starts beside an ending scan wait out its pop-up eight times.
set_tests_properties("UnattendedProgramOnADisplay.TwoWindowStartsBesideAnEndingScanAlwaysLeaveExactlyOneWindow"
  PROPERTIES TIMEOUT 600)
# The unattended runs mostly wait out pop-ups and connection limits, a minute and more each: they start first,
# so that no such wait is left alone at the end of the run.
if(mx_waiting_tests)
  set_tests_properties(${mx_waiting_tests} PROPERTIES COST 1000)
endif()
# The real program's tests also carry the label program, which the sanitizer tree leaves to the optimised tree
# (.ci/run says why).
if(program_tests_TESTS)
  set_tests_properties(${program_tests_TESTS} PROPERTIES LABELS "display;program")
endif()
