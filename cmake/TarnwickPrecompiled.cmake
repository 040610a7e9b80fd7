# Precompiled headers: the standard library's, Qt's and GoogleTest's headers are most of what a unit of ours
# compiles, and the sanitizer build compiles some two thousand units. The one header in pch/ is precompiled once for
# each kind of target and every unit of a target of that kind starts from it. A unit so sees the headers of every
# Qt module its target links: QtGui's application header makes `qApp` a QGuiApplication, which a test's
# QCoreApplication is not, so our code says QCoreApplication::instance().
option(TARNWICK_PRECOMPILE "Precompile the common headers of each target" ON)

set(TARNWICK_PRECOMPILED_HEADER "${CMAKE_CURRENT_LIST_DIR}/pch/TarnwickPrecompiled.h")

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

# Whether any of the libraries given brings the usage requirements of Qt's module <module> (its QT_<MODULE>_LIB) to
# what links it: it is that module, or its interface links a library that does (a static library's private use
# reaches only the link).
function(tarnwick_brings_qt_module out module)
    set(result FALSE)
    foreach(library IN LISTS ARGN)
        if(NOT library OR library MATCHES "^\\$<")
            continue()
        endif()
        string(MAKE_C_IDENTIFIER "TARNWICK_BRINGS_${module}_${library}" known)
        get_property(seen GLOBAL PROPERTY ${known} SET)
        if(NOT seen)
            set_property(GLOBAL PROPERTY ${known} FALSE)
            set(brings FALSE)
            if(library MATCHES "^Qt6?::${module}$")
                set(brings TRUE)
            elseif(TARGET ${library})
                get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
                tarnwick_brings_qt_module(brings ${module} ${interface})
            endif()
            set_property(GLOBAL PROPERTY ${known} ${brings})
        endif()
        get_property(brings GLOBAL PROPERTY ${known})
        if(brings)
            set(result TRUE)
            break()
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# The kind of a target's precompiled header, into <out>: what the header tests (the Qt modules whose headers it reads,
# GoogleTest's when <gtest>), or "own" where its header cannot be shared.
# GCC takes a precompiled header made by another target only when the two were compiled alike: the same -fpic/-fpie
# and debug format, every macro the header was made with defined the same way for the unit, and no macro the unit
# has beyond them one that the header's text names (else it warns under -Winvalid-pch and reads the header's text
# instead). Warnings do not count, nor our own definitions, which no header of Qt or GoogleTest names. So the header
# of a kind is made by a target of its own that links only those Qt modules (their definitions, and their -fPIC,
# which on an executable's command line comes after its -fPIE and so wins) and GoogleTest, while a target of ours
# has every definition of the modules it links. What GCC does not check but what shapes the header's code (the
# sanitizers, the standard, -fcoroutines) every target has alike, from the top folder. Clang checks a precompiled
# header by rules of its own (it does not say when a unit's further macros are ones the header names): there each
# target makes its own.
function(tarnwick_precompiled_kind target gtest out)
    set(kind own)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        get_target_property(links ${target} LINK_LIBRARIES)
        tarnwick_brings_qt_module(core Core ${links})
        if(core)
            set(kind Core)
            foreach(module Gui Qml Quick)
                tarnwick_brings_qt_module(brings ${module} ${links})
                if(brings)
                    string(APPEND kind "_${module}")
                endif()
            endforeach()
            if(gtest)
                string(APPEND kind "_GTest")
            endif()
        endif()
    endif()
    set(${out} "${kind}" PARENT_SCOPE)
endfunction()

# Every C++ target made under <dir> and its subfolders with a source of ours, tests with GoogleTest's headers as well.
# Measured on the sanitizer build: the header costs some 11-16 s to precompile (about 200 MB on disk) and saves some
# 3 s a unit. Targets of a kind that two or more have share one header, made by a target of its own
# (tarnwick_precompiled_<kind>), which costs a target nothing: each of them, however small, starts from it. A target
# of a kind of its own makes its own header where it has eight or more sources of ours, and goes without below that.
function(tarnwick_precompile_targets dir)
    if(NOT TARNWICK_PRECOMPILE)
        return()
    endif()
    tarnwick_compiled_targets("${dir}" targets)
    set(precompiled "")
    set(kinds "")
    set(owns "")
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
        if(own EQUAL 0)
            continue()
        endif()
        get_target_property(links ${target} LINK_LIBRARIES)
        set(gtest FALSE)
        if(links AND ("GTest::gtest" IN_LIST links OR "GTest::gmock" IN_LIST links))
            set(gtest TRUE)
            target_compile_definitions(${target} PRIVATE TARNWICK_PRECOMPILE_GTEST=1)
        endif()
        tarnwick_precompiled_kind(${target} ${gtest} kind)
        list(APPEND precompiled ${target})
        list(APPEND kinds ${kind})
        list(APPEND owns ${own})
        if(NOT kind STREQUAL "own")
            set_property(GLOBAL APPEND PROPERTY TARNWICK_PRECOMPILED_${kind} ${target})
        endif()
    endforeach()
    foreach(target kind own IN ZIP_LISTS precompiled kinds owns)
        set(shared FALSE)
        if(NOT kind STREQUAL "own")
            get_property(alike GLOBAL PROPERTY TARNWICK_PRECOMPILED_${kind})
            list(LENGTH alike count)
            if(count GREATER 1)
                set(shared TRUE)
            endif()
        endif()
        if(NOT shared)
            if(own LESS 8)
                continue()
            endif()
            target_precompile_headers(${target} PRIVATE "${TARNWICK_PRECOMPILED_HEADER}")
            continue()
        endif()
        string(TOLOWER "tarnwick_precompiled_${kind}" host)
        if(NOT TARGET ${host})
            # One unit of nothing: the target is there for its precompiled header.
            set(unit "${PROJECT_BINARY_DIR}/precompiled/${host}.cpp")
            file(CONFIGURE OUTPUT "${unit}" CONTENT "// The precompiled header of ${kind} is what this target makes.\n")
            add_library(${host} OBJECT "${unit}")
            set_target_properties(${host} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
            string(REPLACE "_" ";" parts "${kind}")
            foreach(part IN LISTS parts)
                if(part STREQUAL "GTest")
                    target_link_libraries(${host} PRIVATE GTest::gtest GTest::gmock)
                    target_compile_definitions(${host} PRIVATE TARNWICK_PRECOMPILE_GTEST=1)
                else()
                    target_link_libraries(${host} PRIVATE Qt6::${part})
                endif()
            endforeach()
            target_precompile_headers(${host} PRIVATE "${TARNWICK_PRECOMPILED_HEADER}")
        endif()
        target_precompile_headers(${target} REUSE_FROM ${host})
        # A header GCC turns down would be read as text in every unit, silently costing what sharing saves: a target
        # whose definitions part from its kind's (a macro that Qt's headers test, say) fails to build instead, and
        # the message names the macro.
        target_compile_options(${target} PRIVATE -Werror=invalid-pch)
    endforeach()
endfunction()
