# Read by ctest after the tests were discovered. These tests measure how long a window waits for its paint and
# its timers while a request is under way: beside a dozen other tests the gaps stretch with the machine's load,
# not with the program, so they run alone.
set(mx_run_alone
  "WorkerCallTest.PaintAndTimersAreServedWhileTheWorkRunsUnderTheWaitCursor"
  "UploadPageTest.ASlowUploadLeavesThePageServedAndNoServiceIsSaidSo"
  "UpdateCheckTest.TheWindowKeepsPaintingAndServingTimersWhileTheCheckWaits"
  "InstallDllsScreenTest.ASlowServiceLeavesTheWindowServedUnderTheWaitCursor")
foreach(list thread_tests_TESTS screen_tests_TESTS)
  foreach(test IN LISTS ${list})
    list(FIND mx_run_alone "${test}" at)
    if(NOT at EQUAL -1)
      set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endforeach()
