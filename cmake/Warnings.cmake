# Warnings for the project's own targets: call tarvolink_warnings(<target>).
function(tarvolink_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wno-sign-conversion -Wnon-virtual-dtor -Woverloaded-virtual)
  if(TARVOLINK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
