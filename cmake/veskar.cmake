# Layer folders, lowest first. A layer's headers reach only the targets that
# link it, and a layer links only the layers before it: no lower layer can
# include a higher one.
set(VESKAR_LAYERS core device program script machine panels view3d dialogs app)

# Stops the configuration when a layer links a layer that is not below it.
function(veskar_check_layers)
    foreach(layer ${VESKAR_LAYERS})
        if(NOT TARGET ${layer})
            continue()
        endif()
        list(FIND VESKAR_LAYERS ${layer} rank)
        get_target_property(links ${layer} LINK_LIBRARIES)
        string(REPLACE ";" " " order "${VESKAR_LAYERS}")
        foreach(link ${links})
            list(FIND VESKAR_LAYERS "${link}" linkRank)
            if(linkRank GREATER_EQUAL rank)
                message(FATAL_ERROR "Layer ${layer} links ${link}: a layer links only the layers "
                                    "before it in: ${order}")
            endif()
        endforeach()
    endforeach()
endfunction()

# One static library per layer folder: every .cpp/.h/.qrc in the folder.
function(veskar_library name)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h
        ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc
        ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
    add_library(${name} STATIC ${sources})
    # Generated forms too: dialogs keep theirs as a public member `ui`.
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
        ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/include)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# Every tst_*.cpp in the calling folder becomes one QtTest executable under CTest.
function(veskar_tests)
    cmake_parse_arguments(ARG "XVFB" "" "LINKS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    foreach(src ${tests})
        get_filename_component(test ${src} NAME_WE)
        set(target ${folder}_${test})
        add_executable(${target} ${src})
        target_link_libraries(${target} PRIVATE ${ARG_LINKS} Qt5::Test)
        target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
        # Generous bounds for the QTRY_ waits that name none, and in a test
        # with widgets a guard that fails it on a box it does not answer.
        target_compile_options(${target} PRIVATE
            "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/common/trybounds.h"
            "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/common/modalguard.h")
        target_compile_definitions(${target} PRIVATE
            VESKAR_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
        if(TARGET veskar-simulator)
            target_compile_definitions(${target} PRIVATE
                VESKAR_SIMULATOR="$<TARGET_FILE:veskar-simulator>")
            add_dependencies(${target} veskar-simulator)
        endif()
        if(ARG_XVFB)
            add_test(NAME ${folder}/${test}
                COMMAND ${CMAKE_SOURCE_DIR}/tests/common/xvfb-test.sh $<TARGET_FILE:${target}>)
        else()
            add_test(NAME ${folder}/${test} COMMAND ${target})
            set_tests_properties(${folder}/${test} PROPERTIES
                ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
        endif()
        set_tests_properties(${folder}/${test} PROPERTIES TIMEOUT 300)
    endforeach()
endfunction()

# Every bench_*.cpp in the calling folder becomes one Google Benchmark program.
function(veskar_benchmarks)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    find_package(benchmark REQUIRED)
    file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp)
    foreach(src ${benches})
        get_filename_component(name ${src} NAME_WE)
        add_executable(${name} ${src})
        target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark benchmark::benchmark_main)
        if(TARGET veskar-simulator)
            target_compile_definitions(${name} PRIVATE
                VESKAR_SIMULATOR="$<TARGET_FILE:veskar-simulator>")
            add_dependencies(${name} veskar-simulator)
        endif()
    endforeach()
endfunction()
