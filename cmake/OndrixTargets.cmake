# Helpers that give every library the same shape: sources collected from its folder,
# its *Tests.cpp files gathered into one GoogleTest executable run by ctest.

function(ondrix_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # Checks every member declared ONDRIX_GUARDED_BY against the locks held where it is used.
        target_compile_options(${target} PRIVATE -Wthread-safety)
    endif()
    if(ONDRIX_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# ondrix_library(<target> <folder> [LIBS <libs>...] [TEST_LIBS <libs>...])
# Builds a static library from every .cpp below <folder> that is not a test or a program's entry
# point (main.cpp, which the folder's own CMakeLists.txt builds into its program), and, when tests
# are enabled, <target>_tests from every *Tests.cpp below it. Tests that need a live desktop
# session are kept apart and run whole inside their wrapper:
#   *X11Tests.cpp      -> <target>_x11_tests, under a virtual X server (xvfb-run)
#   *KeyringTests.cpp  -> <target>_keyring_tests, in a private D-Bus session with an unlocked keyring
#   *DesktopTests.cpp  -> <target>_desktop_tests, inside scripts/with-desktop (Xvfb, D-Bus, openbox)
function(ondrix_library target folder)
    cmake_parse_arguments(ARG "" "" "LIBS;TEST_LIBS" ${ARGN})
    file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS "${folder}/*.cpp")
    set(sources "")
    set(tests "")
    set(x11_tests "")
    set(keyring_tests "")
    set(desktop_tests "")
    foreach(file IN LISTS all_sources)
        if(file MATCHES "/main\\.cpp$")
            continue()
        elseif(file MATCHES "X11Tests\\.cpp$")
            list(APPEND x11_tests "${file}")
        elseif(file MATCHES "KeyringTests\\.cpp$")
            list(APPEND keyring_tests "${file}")
        elseif(file MATCHES "DesktopTests\\.cpp$")
            list(APPEND desktop_tests "${file}")
        elseif(file MATCHES "Tests\\.cpp$")
            list(APPEND tests "${file}")
        else()
            list(APPEND sources "${file}")
        endif()
    endforeach()

    if(NOT sources)
        return()
    endif()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
    ondrix_warnings(${target})

    if(ONDRIX_TESTED_LIBRARIES AND NOT target IN_LIST ONDRIX_TESTED_LIBRARIES)
        return()
    endif()
    if(NOT ONDRIX_WRAPPED_TESTS)
        set(x11_tests "")
        set(keyring_tests "")
        set(desktop_tests "")
    endif()

    if(ONDRIX_BUILD_TESTS AND tests)
        add_executable(${target}_tests ${tests})
        target_link_libraries(${target}_tests PRIVATE ${target} ondrix_test_support ${ARG_TEST_LIBS}
                              GTest::gtest GTest::gmock ondrix_test_main)
        ondrix_warnings(${target}_tests)
        # Text recognition (tesseract) spins OpenMP threads while it waits for them; with ctest
        # running many tests at once one recognition then takes minutes instead of seconds.
        gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60
                             PROPERTIES ENVIRONMENT "ONDRIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                                        ENVIRONMENT_MODIFICATION "OMP_THREAD_LIMIT=set:1")
    endif()
    if(ONDRIX_BUILD_TESTS AND x11_tests)
        ondrix_wrapped_tests(${target}_x11_tests "${x11_tests}" ${target} "${ARG_TEST_LIBS}"
            xvfb-run -a -s "-screen 0 1920x1080x24")
    endif()
    if(ONDRIX_BUILD_TESTS AND keyring_tests)
        ondrix_wrapped_tests(${target}_keyring_tests "${keyring_tests}" ${target} "${ARG_TEST_LIBS}"
            ${PROJECT_SOURCE_DIR}/scripts/with-keyring)
    endif()
    if(ONDRIX_BUILD_TESTS AND desktop_tests)
        ondrix_wrapped_tests(${target}_desktop_tests "${desktop_tests}" ${target} "${ARG_TEST_LIBS}"
            ${PROJECT_SOURCE_DIR}/scripts/with-desktop)
    endif()
endfunction()

# One test executable run as a whole inside a wrapper command.
function(ondrix_wrapped_tests name files target test_libs)
    add_executable(${name} ${files})
    target_link_libraries(${name} PRIVATE ${target} ondrix_test_support ${test_libs}
                          GTest::gtest GTest::gmock ondrix_test_main)
    ondrix_warnings(${name})
    add_test(NAME ${name} COMMAND ${ARGN} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "ONDRIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                         ENVIRONMENT_MODIFICATION "OMP_THREAD_LIMIT=set:1")
endfunction()
