# The feature list (src/app/AppFeatureList.txt) drives the build: each line's folder is added when nothing has
# added it yet, each feature's target is linked into the app, and the list's factory table is generated.

# tarnwick_read_feature_list(<file>)
#   Sets TARNWICK_FEATURE_NAMES, TARNWICK_FEATURE_FOLDERS and TARNWICK_FEATURE_TYPES in the caller's scope, in the
#   list's order. A line that is not "<name> <folder> <type>" (or a comment) stops the configuration, and so does a
#   name in TARNWICK_LEAVE_OUT that no line has.
function(tarnwick_read_feature_list file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(STRINGS ${file} lines)
    set(names)
    set(folders)
    set(types)
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*(#.*)?$")
            continue()
        endif()
        if(NOT line MATCHES "^[ \t]*([a-z][a-z0-9_]*)[ \t]+([A-Za-z0-9_/-]+)[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]*$")
            message(FATAL_ERROR "${file}: not a feature line (<name> <folder> <type>): \"${line}\"")
        endif()
        if(CMAKE_MATCH_1 IN_LIST names)
            message(FATAL_ERROR "${file}: the feature \"${CMAKE_MATCH_1}\" comes twice")
        endif()
        list(APPEND names ${CMAKE_MATCH_1})
        list(APPEND folders ${CMAKE_MATCH_2})
        list(APPEND types ${CMAKE_MATCH_3})
    endforeach()
    foreach(left IN LISTS TARNWICK_LEAVE_OUT)
        if(NOT left IN_LIST names)
            message(FATAL_ERROR "TARNWICK_LEAVE_OUT: ${file} has no feature \"${left}\" (it has: ${names})")
        endif()
    endforeach()
    if(TARNWICK_LEAVE_OUT)
        message(STATUS "The app is built without: ${TARNWICK_LEAVE_OUT}")
    endif()
    set(TARNWICK_FEATURE_NAMES ${names} PARENT_SCOPE)
    set(TARNWICK_FEATURE_FOLDERS ${folders} PARENT_SCOPE)
    set(TARNWICK_FEATURE_TYPES ${types} PARENT_SCOPE)
endfunction()

# tarnwick_feature(<name> SOURCES ... [LIBS ...] [QML_PLUGINS ...])
#   A feature's own target, tarnwick_<name>_feature: its wiring and its popover rows, built over the app's places
#   (tarnwick_app_places) and linked with its QML modules. Called from the feature's folder. QML_PLUGINS names the
#   plugin classes of the QML modules its views load (Tarnwick_<Module>Plugin, from the module's URI; their plugin
#   targets go in LIBS): every program that links the feature imports them, so neither the app nor a test that
#   runs the feature imports a feature's module by hand.
function(tarnwick_feature name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS;QML_PLUGINS" ${ARGN})
    add_library(tarnwick_${name}_feature STATIC ${F_SOURCES})
    # Every feature puts its pages in the shell (its ShellRegistry entries).
    target_link_libraries(tarnwick_${name}_feature PUBLIC tarnwick_app_places tarnwick_shell ${F_LIBS}
        PRIVATE tarnwick_warnings)
    if(F_QML_PLUGINS)
        # A static plugin is imported by a static object that nothing calls, which a linker drops from an archive:
        # the imports are compiled into whatever links the feature instead.
        set(imports "")
        foreach(plugin IN LISTS F_QML_PLUGINS)
            if(NOT plugin MATCHES "^Tarnwick_[A-Za-z0-9_]+Plugin$")
                message(FATAL_ERROR
                    "tarnwick_feature(${name}): \"${plugin}\" is not a plugin class (Tarnwick_<Module>Plugin)")
            endif()
            string(APPEND imports "Q_IMPORT_QML_PLUGIN(${plugin})\n")
        endforeach()
        set(TARNWICK_FEATURE_NAME "${name}")
        set(TARNWICK_FEATURE_QML_IMPORTS "${imports}")
        set(file ${CMAKE_CURRENT_BINARY_DIR}/tarnwick_${name}_feature_qml.cpp)
        configure_file(${PROJECT_SOURCE_DIR}/cmake/FeatureQmlPlugins.cpp.in ${file} @ONLY)
        # Compiled once and linked as an object into each program, rather than compiled again in each of them
        # (a dozen programs link some features, each with its own flags and precompiled header).
        add_library(tarnwick_${name}_feature_imports OBJECT ${file})
        set_target_properties(tarnwick_${name}_feature_imports PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        target_link_libraries(tarnwick_${name}_feature_imports PRIVATE Qt6::Qml)
        target_sources(tarnwick_${name}_feature INTERFACE $<TARGET_OBJECTS:tarnwick_${name}_feature_imports>)
        set_property(TARGET tarnwick_${name}_feature PROPERTY TARNWICK_QML_PLUGINS ${F_QML_PLUGINS})
    endif()
endfunction()

# tarnwick_engine(<name> [<engine target>...])
#   A feature's engine, tarnwick_<name>_engine: its services and records (no view), over the ones several features
#   share (tarnwick_core) and the engines named, which it reads. Its folders add their sources to it; its views
#   (QML modules) and its feature target link it. A program that times or tests a feature's services links its
#   engine alone, without the views and the other features.
function(tarnwick_engine name)
    add_library(tarnwick_${name}_engine STATIC)
    target_link_libraries(tarnwick_${name}_engine PUBLIC tarnwick_core ${ARGN} PRIVATE tarnwick_warnings)
endfunction()

# tarnwick_add_feature_folders()
#   Adds the folder of each feature of the list whose target no folder has made yet (a feature folder that holds
#   nothing else). Called from src/, after its own folders.
function(tarnwick_add_feature_folders)
    foreach(name folder IN ZIP_LISTS TARNWICK_FEATURE_NAMES TARNWICK_FEATURE_FOLDERS)
        if(NOT TARGET tarnwick_${name}_feature)
            add_subdirectory(${folder})
        endif()
        if(NOT TARGET tarnwick_${name}_feature)
            message(FATAL_ERROR "src/${folder} makes no target tarnwick_${name}_feature")
        endif()
    endforeach()
endfunction()

# tarnwick_link_feature_list(<target> <table source>)
#   Links every feature's target into <target> and writes the list's factory table, appFeatureList(), to
#   <table source>, which it adds to <target>; the features named in TARNWICK_LEAVE_OUT are neither.
function(tarnwick_link_feature_list target table)
    set(includes "")
    set(entries "")
    foreach(name folder type IN ZIP_LISTS TARNWICK_FEATURE_NAMES TARNWICK_FEATURE_FOLDERS TARNWICK_FEATURE_TYPES)
        if(name IN_LIST TARNWICK_LEAVE_OUT)
            continue()
        endif()
        target_link_libraries(${target} PUBLIC tarnwick_${name}_feature)
        string(APPEND includes "#include \"${folder}/${type}.h\"\n")
        string(APPEND entries "        {QStringLiteral(\"${name}\"), &${type}::make},\n")
    endforeach()
    set(TARNWICK_FEATURE_INCLUDES "${includes}")
    set(TARNWICK_FEATURE_ENTRIES "${entries}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/AppFeatureList.cpp.in ${table} @ONLY)
    target_sources(${target} PRIVATE ${table})
    set_source_files_properties(${table} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${TARNWICK_WARNING_FLAGS}")
endfunction()
