# Helpers shared by every folder's CMakeLists.txt.

# jukora_add_library(<target> SOURCES ... [LIBS ...] [QML_URI <uri> QML_FILES ...])
# One static library per subsystem folder. LIBS are PUBLIC link dependencies and
# express the layering: a library links only the layers beneath it.
function(jukora_add_library target)
  cmake_parse_arguments(ARG "" "QML_URI" "SOURCES;LIBS;QML_FILES;RESOURCES" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  set_target_properties(${target} PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON)
  if(ARG_QML_URI)
    string(REPLACE "." "/" qml_path "${ARG_QML_URI}")
    qt_add_qml_module(${target}
      OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${qml_path}
      URI ${ARG_QML_URI}
      VERSION 1.0
      QML_FILES ${ARG_QML_FILES}
      RESOURCES ${ARG_RESOURCES}
)
  endif()
endfunction()

# jukora_add_test(<name> SOURCES ... [LIBS ...])
# A GoogleTest executable with the shared Qt-aware main, registered with ctest.
function(jukora_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE jukora_testmain ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    # Two single-valued properties: a list in one of them is split apart on
    # its way through the discovery script and loses its second entry.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "JUKORA_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}" ${ARG_PROPERTIES})
endfunction()
