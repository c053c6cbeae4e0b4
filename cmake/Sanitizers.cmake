# TARVOLINK_SANITIZE: everything, the tests included, runs under ASan and UBSan.
# TARVOLINK_FUZZ: a clang build of the libraries with fuzzing coverage, for the
# libFuzzer targets in fuzz/ (use its own build folder, GUI and benchmarks off).
if(TARVOLINK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARVOLINK_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  set(TARVOLINK_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(TARVOLINK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
