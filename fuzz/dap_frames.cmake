tarvolink_fuzz_target(dap_frames ${CMAKE_CURRENT_SOURCE_DIR}/dap_frames.cpp LIBS tarvolink_script_runner)
