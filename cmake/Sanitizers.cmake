# PROJECT2_SANITIZE applies to every target of the build, so the program, the
# tests and the libraries they link are instrumented alike.
if(PROJECT2_SANITIZE)
  string(REPLACE ";" "," _sanitizers "${PROJECT2_SANITIZE}")
  add_compile_options(-fsanitize=${_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_sanitizers})
endif()
