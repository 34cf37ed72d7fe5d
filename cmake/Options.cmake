# Warnings and sanitizers live on an interface target that every target links,
# so nothing is forced into the global flags.
add_library(tessellon_options INTERFACE)
target_compile_options(tessellon_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Wunused -Woverloaded-virtual
  -Wformat=2 -Wimplicit-fallthrough)
# GCC 12 reports std::variant and std::optional members as maybe used
# uninitialized at -O2 (false positives in libstdc++); clang's pass keeps
# checking uninitialized use.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tessellon_options INTERFACE -Wno-maybe-uninitialized)
endif()
# GCC 12 at -O3 takes "text" + std::string for an overlapping memcpy
# (-Wrestrict, a false positive GCC 13 no longer gives).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tessellon_options INTERFACE -Wno-restrict)
endif()
if(TESSELLON_WERROR)
  target_compile_options(tessellon_options INTERFACE -Werror)
endif()
if(TESSELLON_SANITIZE OR TESSELLON_FUZZ)
  target_compile_options(tessellon_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(tessellon_options INTERFACE -fsanitize=address,undefined)
endif()
# Coverage for the fuzzers must reach the libraries they exercise, not only
# the fuzz target's own file.
if(TESSELLON_FUZZ)
  target_compile_options(tessellon_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Collects the sources of a folder; each folder has several owners, so a glob
# keeps its list out of everyone's way.
function(tessellon_sources out dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${_src} PARENT_SCOPE)
endfunction()
