# What keeps a clean build short on a small machine (CI may have two cores): a fast linker when
# one is installed (scripts/setup installs mold), and a compiler cache when one is installed.
# Neither changes what is built; each can be switched off.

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
# the sources, so clones in other folders share its entries.
option(ONDRIX_COMPILER_CACHE "Compile through ccache when it is installed" ON)
find_program(ONDRIX_CCACHE ccache)
if(ONDRIX_COMPILER_CACHE AND ONDRIX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
        CCACHE_NOHASHDIR=1 ${ONDRIX_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()
