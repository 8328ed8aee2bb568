# Every target of our own gets the same warning set; third-party headers are
# included as system headers, so the warnings speak only of our code. Every
# preset of CMakePresets.json, and so every stage of the test command, sets
# PROJECT2_WERROR, so a new warning fails CI rather than scrolling past.
option(PROJECT2_WERROR "Treat warnings in our own code as errors" OFF)
function(project2_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion)
  if(PROJECT2_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
