tarvolink_fuzz_target(script_file_reader ${CMAKE_CURRENT_SOURCE_DIR}/script_file_reader.cpp
  LIBS tarvolink_workbench_core)
