# Helpers shared by every folder: one static library a folder, its tests beside it.

# Include roots: the repository (for "core/...", "Libs/Json/...") and platform/ (for
# "foundation/...", "uikit/...").
set(QUORVANE_INCLUDE_ROOTS ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform)
set(QUORVANE_WARNINGS -Wall -Wextra -Werror)
# The fuzzing tree builds with clang, whose -Wall warns of more than g++'s: the g++ trees hold
# the code to its warnings, the clang tree only reports them.
if(QUORVANE_FUZZ)
    set(QUORVANE_WARNINGS -Wall -Wextra)
endif()

# quorvane_library(<target> [SOURCES_DIR dir] [DEPS targets...] [PRIVATE_DEPS targets...])
# Builds every .cpp of the current folder (or SOURCES_DIR) into a static library.
function(quorvane_library target)
    cmake_parse_arguments(ARG "" "SOURCES_DIR" "DEPS;PRIVATE_DEPS" ${ARGN})
    if(NOT ARG_SOURCES_DIR)
        set(ARG_SOURCES_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_SOURCES_DIR}/*.cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${QUORVANE_INCLUDE_ROOTS})
    target_compile_options(${target} PRIVATE ${QUORVANE_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# quorvane_tests(<label> [DIR dir] [DEPS targets...])
# Every tests/*.cpp becomes one test program, registered with CTest under <label>.
function(quorvane_tests label)
    cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${ARG_DIR}/*Test.cpp ${ARG_DIR}/*Tests.cpp)
    file(GLOB support CONFIGURE_DEPENDS ${ARG_DIR}/support/*.cpp)
    set(support_lib "")
    if(support)
        set(support_lib ${label}_test_support)
        add_library(${support_lib} STATIC ${support})
        target_include_directories(${support_lib} PUBLIC ${QUORVANE_INCLUDE_ROOTS} ${ARG_DIR})
        target_compile_options(${support_lib} PRIVATE ${QUORVANE_WARNINGS})
        target_link_libraries(${support_lib} PUBLIC ${ARG_DEPS} GTest::gtest)
    endif()
    foreach(test_source ${tests})
        get_filename_component(name ${test_source} NAME_WE)
        set(exe ${label}_${name})
        add_executable(${exe} ${test_source})
        target_include_directories(${exe} PRIVATE ${QUORVANE_INCLUDE_ROOTS} ${ARG_DIR})
        target_compile_options(${exe} PRIVATE ${QUORVANE_WARNINGS})
        target_link_libraries(${exe} PRIVATE ${ARG_DEPS} ${support_lib} quorvane_test_main GTest::gtest)
        add_test(NAME ${exe} COMMAND ${exe})
        set_tests_properties(${exe} PROPERTIES LABELS ${label} TIMEOUT 300
            ENVIRONMENT "QUORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUORVANE_BUILD_DIR=${PROJECT_BINARY_DIR}")
    endforeach()
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(quorvane_add_subfolders)
    file(GLOB lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(list ${lists})
        get_filename_component(child ${list} DIRECTORY)
        add_subdirectory(${child})
    endforeach()
endfunction()

# quorvane_fuzz_target(<target> SOURCES files... [DEPS targets...])
# A libFuzzer target, built only in the clang tree scripts/fuzz.sh configures (QUORVANE_FUZZ on,
# every target instrumented for coverage); scripts/fuzz.sh names and runs it.
function(quorvane_fuzz_target target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(NOT QUORVANE_FUZZ)
        return()
    endif()
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(WARNING "QUORVANE_FUZZ needs clang: ${target} is not built")
        return()
    endif()
    add_executable(${target} ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE ${QUORVANE_INCLUDE_ROOTS})
    target_compile_options(${target} PRIVATE ${QUORVANE_WARNINGS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
endfunction()
