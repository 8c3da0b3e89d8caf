# Faster edit-compile loops where the tools are there: ccache in front of the compilers and mold as
# the linker (the test programs link the whole core with sanitizers). Both are optional.
option(OXLEN_CCACHE "Compile through ccache when it is installed" ON)
option(OXLEN_FAST_LINKER "Link with mold when it is installed" ON)

if(OXLEN_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(OXLEN_CCACHE_PROGRAM ccache)
  if(OXLEN_CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${OXLEN_CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${OXLEN_CCACHE_PROGRAM})
  endif()
endif()

if(OXLEN_FAST_LINKER)
  find_program(OXLEN_MOLD_PROGRAM mold)
  if(OXLEN_MOLD_PROGRAM)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=mold)
    check_cxx_source_compiles("int main() { return 0; }" OXLEN_LINKER_MOLD_WORKS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(OXLEN_LINKER_MOLD_WORKS)
      add_link_options(-fuse-ld=mold)
      # Each sanitized test program carries the whole core's debug information: compressed, the
      # build folder is a third of the size and the symbolizer still reads it.
      add_link_options($<$<CONFIG:Debug>:-Wl,--compress-debug-sections=zlib>)
    endif()
  endif()
endif()
