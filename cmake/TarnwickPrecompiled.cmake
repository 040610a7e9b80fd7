# Precompiled headers: the standard library's, Qt's and GoogleTest's headers are most of what a unit of ours
# compiles, and the sanitizer build compiles some two thousand units. Each target precompiles the one header in
# pch/ once (GCC's precompiled headers must be made with the target's own flags and definitions, so they are not
# shared between targets) and every unit of the target starts from it. A unit so sees the headers of every Qt module
# its target links: QtGui's application header makes `qApp` a QGuiApplication, which a test's QCoreApplication is
# not, so our code says QCoreApplication::instance().
option(TARNWICK_PRECOMPILE "Precompile the common headers of each target" ON)

set(TARNWICK_PRECOMPILED_HEADER "${CMAKE_CURRENT_LIST_DIR}/pch/TarnwickPrecompiled.h")

# Every C++ target made under <dir> and its subfolders with eight or more sources of ours, tests with GoogleTest's
# headers as well. Measured on the sanitizer build: the header costs some 11-16 s to precompile (about 200 MB on
# disk) and saves some 3 s a unit, so a target of fewer units gains nothing from it.
# The C++ targets made under <dir> and its subfolders, into <out>.
function(tarnwick_compiled_targets dir out)
    set(found "")
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        tarnwick_compiled_targets("${subdir}" below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

function(tarnwick_precompile_targets dir)
    if(NOT TARNWICK_PRECOMPILE)
        return()
    endif()
    tarnwick_compiled_targets("${dir}" targets)
    foreach(target IN LISTS targets)
        get_target_property(skip ${target} TARNWICK_NO_PRECOMPILE)
        if(skip)
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        set(own 0)
        foreach(source IN LISTS sources)
            if(source MATCHES "\\.cpp$" AND NOT source MATCHES "^\\$<")
                get_source_file_property(generated "${source}" TARGET_DIRECTORY ${target} GENERATED)
                if(NOT generated)
                    math(EXPR own "${own} + 1")
                endif()
            endif()
        endforeach()
        if(own LESS 8)
            continue()
        endif()
        get_target_property(links ${target} LINK_LIBRARIES)
        if(links AND ("GTest::gtest" IN_LIST links OR "GTest::gmock" IN_LIST links))
            target_compile_definitions(${target} PRIVATE TARNWICK_PRECOMPILE_GTEST=1)
        endif()
        target_precompile_headers(${target} PRIVATE "${TARNWICK_PRECOMPILED_HEADER}")
    endforeach()
endfunction()
