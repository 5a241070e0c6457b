# Helpers that give every library the same shape: sources collected from its folder,
# its *Tests.cpp files gathered into one GoogleTest executable run by ctest.

function(ondrix_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(ONDRIX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# ondrix_library(<target> <folder> [LIBS <libs>...])
# Builds a static library from every .cpp below <folder> that is not a test, and, when tests
# are enabled, <target>_tests from every *Tests.cpp below it.
function(ondrix_library target folder)
    cmake_parse_arguments(ARG "" "" "LIBS;TEST_LIBS" ${ARGN})
    file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS "${folder}/*.cpp")
    set(sources "")
    set(tests "")
    foreach(file IN LISTS all_sources)
        if(file MATCHES "Tests\\.cpp$")
            list(APPEND tests "${file}")
        else()
            list(APPEND sources "${file}")
        endif()
    endforeach()

    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
    ondrix_warnings(${target})

    if(ONDRIX_BUILD_TESTS AND tests)
        add_executable(${target}_tests ${tests})
        target_link_libraries(${target}_tests PRIVATE ${target} ondrix_test_support ${ARG_TEST_LIBS}
                              GTest::gtest GTest::gmock GTest::gtest_main)
        ondrix_warnings(${target}_tests)
        gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60
                             PROPERTIES ENVIRONMENT "ONDRIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    endif()
endfunction()
