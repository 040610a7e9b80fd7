# tarnwick_qml_module(<target> URI <uri> [QML_FILES ...] [SOURCES ...] [LIBS ...])
#   A static QML module of ours (qrc:/<URI as path>/). Our own C++ sources get the project's warning set; the
#   code qmlcachegen generates does not (it shadows parameters by design), so the warnings are set per source
#   file rather than on the target.
set(TARNWICK_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wformat=2)

function(tarnwick_qml_module target)
    cmake_parse_arguments(M "" "URI" "QML_FILES;SOURCES;RESOURCES;LIBS" ${ARGN})
    string(REPLACE "." "/" module_path ${M_URI})
    qt_add_qml_module(${target}
        URI ${M_URI}
        VERSION 1.0
        STATIC
        OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml/${module_path}
        QML_FILES ${M_QML_FILES}
        SOURCES ${M_SOURCES}
        RESOURCES ${M_RESOURCES}
    )
    target_link_libraries(${target} PUBLIC tarnwick_core Qt6::Quick ${M_LIBS})
    # Not in a unity build: CMake leaves a file with options of its own out of every unit, and the warnings are the
    # dev build's to give, which compiles each file alone.
    if(M_SOURCES AND NOT TARNWICK_UNITY)
        set_source_files_properties(${M_SOURCES} TARGET_DIRECTORY ${target}
            PROPERTIES COMPILE_OPTIONS "${TARNWICK_WARNING_FLAGS}")
    endif()
endfunction()
