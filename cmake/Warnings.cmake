# zq_warnings: the warning set every target of ours compiles with.
add_library(zq_warnings INTERFACE)
if(MSVC)
  target_compile_options(zq_warnings INTERFACE /W4)
else()
  target_compile_options(zq_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
endif()
option(ZQ_WERROR "Treat warnings as errors" OFF)
if(ZQ_WERROR AND NOT MSVC)
  target_compile_options(zq_warnings INTERFACE -Werror)
endif()
