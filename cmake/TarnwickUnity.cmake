# Unity builds, for the sanitizer build a fresh CI machine makes from nothing: most of a test unit's time goes to
# what every unit of its program compiles again (the inline functions and templates of Qt and GoogleTest, emitted and
# instrumented once per unit), and each unit of QML compiled to C++ reads Qt Quick's private headers for a few
# hundred lines of its own. Compiled a few to a unit, the test programs take about half the processor time.
# Off by default: a developer's build recompiles only the file changed.
option(TARNWICK_UNITY "Compile the test programs and the QML compiled to C++ a few files to a unit" OFF)
set(TARNWICK_UNITY_BATCH_SIZE 6 CACHE STRING "Most files of a test program compiled together in a unity build")

# A test program: its own files in groups of at most TARNWICK_UNITY_BATCH_SIZE in which no two declare the same
# file-level name (scripts/unity-groups.py reads them; a file that shares a name with every group stays a unit of
# its own, as do the shared main and generated sources). The groups follow the files' text, so an edit of a test
# file configures the tree again.
function(tarnwick_unity_test target main)
    if(NOT TARNWICK_UNITY)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(files "")
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
            continue()
        endif()
        get_filename_component(file "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        if(file STREQUAL main OR NOT EXISTS "${file}")
            continue()
        endif()
        list(APPEND files "${file}")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
    execute_process(COMMAND python3 "${PROJECT_SOURCE_DIR}/scripts/unity-groups.py" ${target}_
                            ${TARNWICK_UNITY_BATCH_SIZE} ${files}
                    OUTPUT_VARIABLE groups RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "scripts/unity-groups.py could not group the files of ${target}")
    endif()
    string(REPLACE "\n" ";" groups "${groups}")
    foreach(line IN LISTS groups)
        if(line MATCHES "^([^ ]+) (.+)$")
            set_source_files_properties("${CMAKE_MATCH_2}" TARGET_DIRECTORY ${target}
                PROPERTIES UNITY_GROUP ${CMAKE_MATCH_1})
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # A fixture in a file's unnamed namespace is, in a group, a type of an included file: GCC's warning about it
    # says nothing about a unit of one file, as the program is written.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# Every target under <dir> with QML compiled to C++: those generated units together (each is in a namespace of its
# own), eight to a unit; every other source of the target a unit of its own as before.
function(tarnwick_unity_qml_targets dir)
    if(NOT TARNWICK_UNITY)
        return()
    endif()
    tarnwick_compiled_targets("${dir}" targets)
    foreach(target IN LISTS targets)
        get_target_property(unity ${target} UNITY_BUILD)
        if(unity)
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        set(compiled "")
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<")
                continue()
            elseif(source MATCHES "/\\.rcc/qmlcache/[^/]+_(qml|js|mjs)\\.cpp$")
                list(APPEND compiled "${source}")
            endif()
        endforeach()
        list(LENGTH compiled count)
        if(count LESS 2)
            continue()
        endif()
        set(index 0)
        foreach(source IN LISTS compiled)
            math(EXPR group "${index} / 8")
            set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                PROPERTIES UNITY_GROUP ${target}_qml${group})
            math(EXPR index "${index} + 1")
        endforeach()
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    endforeach()
endfunction()

