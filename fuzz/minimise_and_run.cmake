tarvolink_fuzz_target(minimise_and_run ${CMAKE_CURRENT_SOURCE_DIR}/minimise_and_run.cpp
  LIBS tarvolink_workbench_core)
