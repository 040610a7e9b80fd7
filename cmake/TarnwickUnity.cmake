# Unity builds, for the sanitizer and fuzz builds a fresh CI machine makes from nothing: much of a unit's time goes
# to what every unit of its target compiles again (the inline functions and templates of Qt and GoogleTest, emitted
# and instrumented once per unit), and each unit of QML compiled to C++ reads Qt Quick's private headers for a few
# hundred lines of its own. Compiled a few to a unit, a target takes a quarter to a half less processor time (one
# unit after another on one core: the scanners' tests 168 -> 106 s, the settings with their QML 116 -> 44 s; the
# fuzz build, side by side on 7 cores each: 1,339 -> 899 s).
# Off by default: a developer's build recompiles only the file changed.
option(TARNWICK_UNITY "Compile the sources and the QML compiled to C++ a few files to a unit" OFF)
set(TARNWICK_UNITY_BATCH_SIZE 6 CACHE STRING "Most files of ours compiled together in a unity build")

# Every C++ target under the folders given: its own files in groups of at most TARNWICK_UNITY_BATCH_SIZE in which no
# two declare the same file-level name (scripts/unity-groups.py reads them; a file that shares a name with every
# group stays a unit of its own, as do generated sources and a file two targets of a folder compile), and its QML
# compiled to C++ eight to a unit (each file is in a namespace of its own). The groups follow the files' text, so an
# edit of a source configures the tree again.
function(tarnwick_unity_targets)
    if(NOT TARNWICK_UNITY)
        return()
    endif()
    set(request "")
    set(files "")
    set(grouped_targets "")
    foreach(dir IN LISTS ARGN)
        tarnwick_compiled_targets("${dir}" targets)
        foreach(target IN LISTS targets)
            get_target_property(sources ${target} SOURCES)
            get_target_property(folder ${target} SOURCE_DIR)
            set(compiled "")
            foreach(source IN LISTS sources)
                if(source MATCHES "^\\$<")
                    continue()
                elseif(source MATCHES "/\\.rcc/qmlcache/[^/]+_(qml|js|mjs)\\.cpp$")
                    list(APPEND compiled "${source}")
                elseif(source MATCHES "\\.cpp$")
                    get_source_file_property(generated "${source}" TARGET_DIRECTORY ${target} GENERATED)
                    get_filename_component(file "${source}" ABSOLUTE BASE_DIR "${folder}")
                    if(NOT generated AND EXISTS "${file}")
                        string(APPEND request "${target}\t${folder}\t${file}\n")
                        list(APPEND files "${file}")
                    endif()
                endif()
            endforeach()
            list(LENGTH compiled count)
            if(count GREATER 1)
                set(index 0)
                foreach(source IN LISTS compiled)
                    math(EXPR group "${index} / 8")
                    set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                        PROPERTIES UNITY_GROUP ${target}_qml${group})
                    math(EXPR index "${index} + 1")
                endforeach()
                list(APPEND grouped_targets ${target})
            endif()
        endforeach()
    endforeach()
    set(request_file "${PROJECT_BINARY_DIR}/unity-groups.txt")
    file(WRITE "${request_file}" "${request}")
    execute_process(COMMAND python3 "${PROJECT_SOURCE_DIR}/scripts/unity-groups.py" "${request_file}"
                            ${TARNWICK_UNITY_BATCH_SIZE}
                    OUTPUT_VARIABLE groups RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "scripts/unity-groups.py could not group the sources")
    endif()
    string(REPLACE "\n" ";" groups "${groups}")
    foreach(line IN LISTS groups)
        if(line MATCHES "^([^\t]+)\t([^\t]+)\t(.+)$")
            set_source_files_properties("${CMAKE_MATCH_3}" TARGET_DIRECTORY ${CMAKE_MATCH_1}
                PROPERTIES UNITY_GROUP ${CMAKE_MATCH_2})
            list(APPEND grouped_targets ${CMAKE_MATCH_1})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES grouped_targets)
    add_library(tarnwick_unity_warnings INTERFACE)
    target_compile_options(tarnwick_unity_warnings INTERFACE -Wno-shadow)
    foreach(target IN LISTS grouped_targets)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
        # A type in a file's unnamed namespace is, in a group, a type of an included file: GCC's warning about a
        # class of ours that holds one says nothing about a unit of one file, as the program is written.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        # Nor does -Wshadow, about a local of one file named as another file's file-level name: each file alone,
        # as the dev build compiles it, still has the warning. Linked last, so it comes after the warnings' own.
        target_link_libraries(${target} PRIVATE tarnwick_unity_warnings)
    endforeach()
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
endfunction()
