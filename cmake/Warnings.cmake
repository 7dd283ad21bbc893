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
  if(RASTREL_WERROR)
    target_compile_options(rastrel_warnings INTERFACE -Werror)
  endif()
endif()
