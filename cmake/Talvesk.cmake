# Helpers shared by every subsystem's CMakeLists.

# talvesk_test(<name> SOURCES ... LIBS ... [GUI] [SERIAL])
# One GoogleTest executable per component; GUI tests carry the label "gui"
# so the sanitizer run can leave them out, and run on the offscreen platform.
# SERIAL tests run with no other test beside them: they play a device on a
# virtual clock against a window, which a loaded machine can starve.
function(talvesk_test name)
  cmake_parse_arguments(T "GUI;SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} talvesk_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels unit)
  if(T_GUI)
    set(labels gui)
  endif()
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${labels}" RUN_SERIAL ${serial}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TALVESK_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;TALVESK_REAL_ECG=${PROJECT_SOURCE_DIR}/tests/data/real-ecg"
    DISCOVERY_TIMEOUT 60)
endfunction()

function(talvesk_bench name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main)
endfunction()
