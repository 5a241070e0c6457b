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

# Headers compiled once per target and read by each of its files (ONDRIX_PRECOMPILED_HEADERS):
# third-party and standard headers that many of the target's files include and that take the
# compiler long to read. None of ours: an edit to our code rebuilds only the files that include it.
# A target of a few files reads its headers as before: compiling them once would cost it more.
set(ONDRIX_PCH_STANDARD <algorithm> <atomic> <chrono> <cstdint> <filesystem> <functional> <map>
    <memory> <mutex> <optional> <set> <string> <string_view> <thread> <utility> <vector>)
set(ONDRIX_PCH_TESTS <gtest/gtest.h>)
set(ONDRIX_PCH_QT <QCoreApplication> <QGuiApplication> <QObject> <QPointer> <QString>
    <QStringList> <QTimer> <QImage> <QPainter> <QScreen> <QClipboard> <QProcess> <QWidget>
    <QAbstractButton> <QLabel> <QLineEdit> <QPushButton> <QHBoxLayout> <QVBoxLayout> <QCoroTask>)
set(ONDRIX_PCH_QT_TESTS <QSignalSpy> <QTest>)
set(ONDRIX_PCH_MIN_FILES 4)

# ondrix_precompile(<target> <headers>...): <target>'s files read <headers> precompiled.
function(ondrix_precompile target)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(ONDRIX_PRECOMPILED_HEADERS AND count GREATER_EQUAL ONDRIX_PCH_MIN_FILES)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# ondrix_diagnostics_only(<target>): <target>'s files are compiled for their diagnostics only
# (ONDRIX_ANALYSIS_ONLY): the same flags, warnings and analysis, no code; its objects are empty.
function(ondrix_diagnostics_only target)
    set_target_properties(${target} PROPERTIES
        CXX_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/compile-for-diagnostics"
        C_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/compile-for-diagnostics")
endfunction()

# ondrix_program(<name> <sources>...): a program; with ONDRIX_ANALYSIS_ONLY its sources compiled
# for their diagnostics only, into an object library that nothing links.
function(ondrix_program name)
    if(ONDRIX_ANALYSIS_ONLY)
        add_library(${name} OBJECT ${ARGN})
        ondrix_diagnostics_only(${name})
    else()
        add_executable(${name} ${ARGN})
    endif()
endfunction()

# ondrix_library(<target> <folder> [PROGRAMS_ONLY] [LIBS <libs>...] [TEST_LIBS <libs>...]
#                [PRECOMPILE <headers>...] [TEST_PRECOMPILE <headers>...])
# Builds a static library from every .cpp below <folder> that is not a test or a program's entry
# point (main.cpp, which the folder's own CMakeLists.txt builds into its program), and, when tests
# are enabled, <target>_tests from every *Tests.cpp below it (those ONDRIX_TESTS_MATCHING finds,
# when it is set). PRECOMPILE names the headers that the library's files read precompiled besides
# the standard ones, TEST_PRECOMPILE those that its tests read besides the standard and GoogleTest
# ones. A PROGRAMS_ONLY library serves programs alone: with ONDRIX_ANALYSIS_ONLY it is compiled
# for its diagnostics only and has no tests.
# Tests that need a live desktop session are kept apart and run whole inside their wrapper:
#   *X11Tests.cpp      -> <target>_x11_tests, under a virtual X server (xvfb-run)
#   *KeyringTests.cpp  -> <target>_keyring_tests, in a private D-Bus session with an unlocked keyring
#   *DesktopTests.cpp  -> <target>_desktop_tests, inside scripts/with-desktop (Xvfb, D-Bus, openbox)
function(ondrix_library target folder)
    cmake_parse_arguments(ARG "PROGRAMS_ONLY" "" "LIBS;TEST_LIBS;PRECOMPILE;TEST_PRECOMPILE"
                          ${ARGN})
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

    if(ONDRIX_TESTS_MATCHING)
        foreach(kind tests x11_tests keyring_tests desktop_tests)
            set(matching "")
            foreach(file IN LISTS ${kind})
                file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${file}")
                if(relative MATCHES "${ONDRIX_TESTS_MATCHING}")
                    list(APPEND matching "${file}")
                endif()
            endforeach()
            set(${kind} "${matching}")
        endforeach()
    endif()

    if(NOT sources)
        return()
    endif()
    if(ARG_PROGRAMS_ONLY AND ONDRIX_ANALYSIS_ONLY)
        add_library(${target} OBJECT ${sources})
        ondrix_diagnostics_only(${target})
    else()
        add_library(${target} STATIC ${sources})
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LIBS})
    ondrix_warnings(${target})
    ondrix_precompile(${target} ${ONDRIX_PCH_STANDARD} ${ARG_PRECOMPILE})

    if(ONDRIX_TESTED_LIBRARIES AND NOT target IN_LIST ONDRIX_TESTED_LIBRARIES)
        return()
    endif()
    if(ARG_PROGRAMS_ONLY AND ONDRIX_ANALYSIS_ONLY AND ONDRIX_BUILD_TESTS)
        message(FATAL_ERROR "ONDRIX_ANALYSIS_ONLY builds no code for ${target}, so its tests "
                            "cannot be built: leave it out of ONDRIX_TESTED_LIBRARIES")
    endif()
    set(test_headers ${ONDRIX_PCH_STANDARD} ${ONDRIX_PCH_TESTS} ${ARG_TEST_PRECOMPILE})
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
        ondrix_precompile(${target}_tests ${test_headers})
        # Text recognition (tesseract) spins OpenMP threads while it waits for them; with ctest
        # running many tests at once one recognition then takes minutes instead of seconds.
        gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60
                             PROPERTIES ENVIRONMENT "ONDRIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                                        ENVIRONMENT_MODIFICATION "OMP_THREAD_LIMIT=set:1")
    endif()
    if(ONDRIX_BUILD_TESTS AND x11_tests)
        ondrix_wrapped_tests(${target}_x11_tests "${x11_tests}" ${target} "${ARG_TEST_LIBS}"
            "${test_headers}" xvfb-run -a -s "-screen 0 1920x1080x24")
    endif()
    if(ONDRIX_BUILD_TESTS AND keyring_tests)
        ondrix_wrapped_tests(${target}_keyring_tests "${keyring_tests}" ${target} "${ARG_TEST_LIBS}"
            "${test_headers}" ${PROJECT_SOURCE_DIR}/scripts/with-keyring)
    endif()
    if(ONDRIX_BUILD_TESTS AND desktop_tests)
        ondrix_wrapped_tests(${target}_desktop_tests "${desktop_tests}" ${target} "${ARG_TEST_LIBS}"
            "${test_headers}" ${PROJECT_SOURCE_DIR}/scripts/with-desktop)
    endif()
endfunction()

# One test executable run as a whole inside a wrapper command.
function(ondrix_wrapped_tests name files target test_libs headers)
    add_executable(${name} ${files})
    target_link_libraries(${name} PRIVATE ${target} ondrix_test_support ${test_libs}
                          GTest::gtest GTest::gmock ondrix_test_main)
    ondrix_warnings(${name})
    ondrix_precompile(${name} ${headers})
    add_test(NAME ${name} COMMAND ${ARGN} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "ONDRIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                         ENVIRONMENT_MODIFICATION "OMP_THREAD_LIMIT=set:1")
endfunction()
