# Run after a test program is linked: lists its tests and writes one CTest test per test suite
# into OUTPUT. A suite's tests run in one process: under the sanitizers each process spends most
# of a second starting, which a process per test paid seven hundred times.
#   cmake -D PROGRAM=… -D OUTPUT=… -D PREFIX=… -D WORKING_DIRECTORY=… -P VantileSuites.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen VANTILE_PLATFORM=sim
          ${PROGRAM} --gtest_list_tests
  WORKING_DIRECTORY ${WORKING_DIRECTORY}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${status}):\n${listing}${errors}")
endif()

# gtest's summary when every test it ran skipped: no passes, the skipped list, and nothing after
# it (a failure would be listed next).
set(all_skipped [==[\[  PASSED  \] 0 tests\.
\[  SKIPPED \] [0-9]+ tests?, listed below:
(\[  SKIPPED \] [^
]*
)+$]==])

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = …");
  # its tests follow indented.
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite ${CMAKE_MATCH_1})
    set(name "${PREFIX}${suite}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]\n"
      "  ENVIRONMENT QT_QPA_PLATFORM=offscreen\n"
      # The tests run in the simulated world even inside an X11 desktop session.
      "  ENVIRONMENT_MODIFICATION VANTILE_PLATFORM=set:sim\n"
      # A suite whose every test skipped (a host that cannot start here) counts as skipped.
      "  SKIP_REGULAR_EXPRESSION [==[${all_skipped}]==]\n"
      "  TIMEOUT 900)\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${script}")
