tarvolink_fuzz_target(coords_file ${CMAKE_CURRENT_SOURCE_DIR}/coords_file.cpp LIBS tarvolink_console_core)
