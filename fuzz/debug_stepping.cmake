tarvolink_fuzz_target(debug_stepping ${CMAKE_CURRENT_SOURCE_DIR}/debug_stepping.cpp
  LIBS tarvolink_workbench_core)
