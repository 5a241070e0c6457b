# What keeps a clean build short on a small machine (CI may have two cores): a fast linker when
# one is installed (scripts/setup installs mold), a compiler cache when one is installed, and
# precompiled headers. None changes what is built; each can be switched off.

# The heavy third-party headers (Qt Widgets, GoogleTest, the standard library) are read once per
# target instead of once per file (ondrix_precompile in OndrixTargets.cmake). A file then sees
# those headers even where it does not include them: a build with this OFF shows a missing include.
option(ONDRIX_PRECOMPILED_HEADERS "Compile the heavy third-party headers once per target" ON)

# Linking the large test executables, with their debug information, takes GNU ld many seconds
# each; mold or lld take a fraction of that.
option(ONDRIX_FAST_LINKER "Link with mold, else lld, when one is installed" ON)
if(ONDRIX_FAST_LINKER)
    find_program(ONDRIX_MOLD mold)
    find_program(ONDRIX_LLD NAMES ld.lld)
    if(ONDRIX_MOLD)
        add_link_options(-fuse-ld=mold)
    elseif(ONDRIX_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# A compiler cache, only when installed (it is never required): files unchanged since an earlier
# build of any clone of the sources on this machine come from it. Paths are taken relative to
# the sources, so clones in other folders share its entries. Files read with a precompiled header
# are cached too: ccache cannot see the macros and time macros inside one, nor trust the header
# just built, unless told that this is safe (our headers are never precompiled, and none of the
# precompiled ones uses __DATE__ or __TIME__); clang's header must not carry its build time.
# A launcher given as plain ccache (-DCMAKE_CXX_COMPILER_LAUNCHER=ccache) gets the same settings.
option(ONDRIX_COMPILER_CACHE "Compile through ccache when it is installed" ON)
find_program(ONDRIX_CCACHE ccache)
set(ondrix_cache "")
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
    set(ondrix_cache ${CMAKE_CXX_COMPILER_LAUNCHER})
elseif(ONDRIX_COMPILER_CACHE AND ONDRIX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(ondrix_cache ${ONDRIX_CCACHE})
endif()
if(ondrix_cache)
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
        CCACHE_NOHASHDIR=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${ondrix_cache})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
    if(ONDRIX_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
    endif()
endif()
