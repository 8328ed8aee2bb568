# Every target of our own gets the same warning set; third-party headers are
# included as system headers, so the warnings speak only of our code.
function(project2_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
