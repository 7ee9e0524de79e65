# Read by ctest after the tests were discovered: the program's timed and click-driven window tests run alone.
# The click-driven test programs are taken whole, by the lists their discovery leaves (a parameterised test's
# name carries its parameter's bytes, which differ from build to build).
set(mx_serial_program_tests
  "ProgramWindowTest.OpensItsWindowSwitchesScreensByClicksAndClosesLeavingTheRegistryAlone"
  "ProgramWindowTest.ScheduledScanShowsItsPopUpAndEndsWhenItLeaves"
  "ProgramWindowTest.AnAnalysisLeavesNoHiveCopyOnceTheProgramEnds"
  "ProgramWindowTest.TheKeyboardReachesTheProgramThePageKeepsTheBrowsersShortcutsOff"
  "ProgramWindowTest.CloseToTheTrayShowsTheIconOnTheDesktopsTrayWhichRestoresAndOpensItsMenu"
  "ProgramWindowTest.ADragOnTheTopBandMovesTheWindow"
  "ProgramWindowTest.TheMinimiseButtonIconifiesTheWindowWhichComesBackFromTheTaskbar"
  "UnattendedProgramOnADisplay.TwoWindowStartsBesideAnEndingScanAlwaysLeaveExactlyOneWindow")
foreach(list program_repair_tests_TESTS program_journey_tests_TESTS program_scanflow_tests_TESTS
             program_menu_tests_TESTS program_screen_tests_TESTS)
  if(DEFINED ${list})
    list(APPEND mx_serial_program_tests ${${list}})
  endif()
endforeach()
set_tests_properties(${mx_serial_program_tests} PROPERTIES RUN_SERIAL TRUE)
# The starts beside an ending scan wait out its pop-up eight times.
set_tests_properties("UnattendedProgramOnADisplay.TwoWindowStartsBesideAnEndingScanAlwaysLeaveExactlyOneWindow"
  PROPERTIES TIMEOUT 600)
# The unattended runs mostly wait out pop-ups and connection limits, a minute and more each: they start first,
# so that no such wait is left alone at the end of the run.
if(DEFINED program_unattended_tests_TESTS)
  set(mx_waiting_tests ${program_unattended_tests_TESTS})
  list(REMOVE_ITEM mx_waiting_tests ${mx_serial_program_tests})
  set_tests_properties(${mx_waiting_tests} PROPERTIES COST 1000)
endif()
