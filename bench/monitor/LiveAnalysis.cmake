# One 800-sample window of the live analysis through stages 1 and 2; the
# synthetic ECG comes from the test support, so it is built with the tests.
if(TARGET talvesk_testsupport AND NOT TARGET bench_monitor_analysis)
  talvesk_bench(bench_monitor_analysis ${CMAKE_CURRENT_LIST_DIR}/LiveAnalysisBench.cpp
    ${PROJECT_SOURCE_DIR}/tests/monitor/analysis/MonitorSignals.cpp)
  target_include_directories(bench_monitor_analysis PRIVATE ${PROJECT_SOURCE_DIR}/tests/monitor/analysis)
  target_link_libraries(bench_monitor_analysis PRIVATE talvesk_monitor_analysis talvesk_testsupport)
endif()
