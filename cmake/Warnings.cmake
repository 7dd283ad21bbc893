# One interface target carries the warning flags, so every target of ours gets the same set.
add_library(rastrel_warnings INTERFACE)
if(MSVC)
  target_compile_options(rastrel_warnings INTERFACE /W4 /utf-8)
  if(RASTREL_WERROR)
    target_compile_options(rastrel_warnings INTERFACE /WX)
  endif()
else()
  target_compile_options(rastrel_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                                                    -Wconversion -Wno-sign-conversion)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports std::string's own inlined copies as overlapping at -O2 (a known false
    # positive of that release), which would fail every build with warnings as errors.
    target_compile_options(rastrel_warnings INTERFACE -Wno-restrict)
  endif()
  if(RASTREL_WERROR)
    target_compile_options(rastrel_warnings INTERFACE -Werror)
  endif()
endif()
