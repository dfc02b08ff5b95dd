# parlohaus_add_folder(<target> URI <Qml.Uri> [LAYERS <subfolders...>] [DEPS <targets...>]
#                      [QML_DEPS <Qml.Uris...>])
#
# One app folder = one static library with its own QML module. Sources and
# views are picked up from the folder itself and its LAYERS subfolders (C++
# and QML side by side), so adding a file never means editing a shared list.
function(parlohaus_add_folder target)
  cmake_parse_arguments(ARG "" "URI" "DEPS;EXTRA_SOURCES;RESOURCES;LAYERS;QML_DEPS" ${ARGN})
  set(cxx_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(qml_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.qml)
  foreach(layer IN LISTS ARG_LAYERS)
    list(APPEND cxx_globs ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.h)
    list(APPEND qml_globs ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.qml)
  endforeach()
  file(GLOB cxx CONFIGURE_DEPENDS ${cxx_globs})
  file(GLOB qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${qml_globs})
  qt_add_library(${target} STATIC ${cxx} ${ARG_EXTRA_SOURCES})
  string(REPLACE "." "/" uri_path "${ARG_URI}")
  qt_add_qml_module(${target}
    URI ${ARG_URI}
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    QML_FILES ${qml}
    RESOURCES ${ARG_RESOURCES}
    # C++ types exposed to QML use QColor, QFont and QQuickItem, and types of
    # the folders below (QML_DEPS); naming the modules that declare them lets
    # qmllint resolve them.
    DEPENDENCIES QtQuick ${ARG_QML_DEPS}
    NO_PLUGIN_OPTIONAL
  )
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  # The generated QML type registrations include each header by its bare name.
  foreach(layer IN LISTS ARG_LAYERS)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${layer})
  endforeach()
  target_link_libraries(${target} PUBLIC parlohaus_base ${ARG_DEPS})
  parlohaus_warnings(${target})
  parlohaus_pch(${target})
endfunction()

function(parlohaus_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# Every target compiles the shared Qt/QCoro header set once as its own
# precompiled header (reusing one PCH across targets breaks on differing flags).
function(parlohaus_pch target)
  target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app/pch/pch.h)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:Clang>:-Xclang -fno-pch-timestamp>)
endfunction()
