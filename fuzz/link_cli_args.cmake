tarvolink_fuzz_target(link_cli_args ${CMAKE_CURRENT_SOURCE_DIR}/link_cli_args.cpp LIBS tarvolink_link_cli)
