# Helpers shared by every folder's CMakeLists.txt.

# --- Build time ------------------------------------------------------------
# Every target made by the helpers below compiles its sources in unity batches
# (optionally against a precompiled header of Qt, QCoro and, for tests,
# GoogleTest) and links with the fastest linker found. docs/ARCHITECTURE.md gives
# the rules a target's sources must keep ("Unity-safe code") and the figures to
# stay under ("Build time").
option(JUKORA_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(JUKORA_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch (tests and benchmarks; 0: one batch per target everywhere)")
set(JUKORA_LIBRARY_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch of the app's libraries")
option(JUKORA_PCH "Precompile the Qt, QCoro and GoogleTest headers of each target (measured slower, see docs)" OFF)
option(JUKORA_TEST_PCH "Precompile the Qt, QCoro and GoogleTest headers once for every test executable" ON)
option(JUKORA_BENCH_PCH "Precompile the Qt, QCoro and Google Benchmark headers once for every benchmark" ON)
option(JUKORA_QML_HELPER_PCH "Precompile the Qt headers of the QML modules' generated plugin and loader objects once for all modules" ON)
set(JUKORA_DEBUG_INFO full CACHE STRING
  "Debug info of Debug and RelWithDebInfo builds: full (-g), lines (-g1: backtraces with lines) or none")
set_property(CACHE JUKORA_DEBUG_INFO PROPERTY STRINGS full lines none)
set(JUKORA_LINKER auto CACHE STRING "Linker: auto (mold, else lld, else the compiler's), mold, lld or default")
set_property(CACHE JUKORA_LINKER PROPERTY STRINGS auto mold lld default)
set(JUKORA_TEST_CODE_OPTIONS "-O0;-g0" CACHE STRING
  "Compile options of test-only code (tests/: tests, fixtures, test servers), after the build type's; empty: the app's level")
set(JUKORA_BENCH_OPTIONS "-O0;-g0" CACHE STRING
  "Compile options of the benchmarks (bench/), after the build type's; empty: the app's optimised level (scripts/bench)")
set(JUKORA_QML_COMPILE bytecode CACHE STRING
  "What qmlcachegen makes of the QML modules: bytecode (compiled QML, no C++) or cpp (bindings also as C++, slow to compile)")
set_property(CACHE JUKORA_QML_COMPILE PROPERTY STRINGS bytecode cpp)
if(NOT JUKORA_QML_COMPILE MATCHES "^(bytecode|cpp)$")
  message(FATAL_ERROR "JUKORA_QML_COMPILE must be bytecode or cpp, not '${JUKORA_QML_COMPILE}'")
endif()
set(JUKORA_TEST_UNITY_BATCH_SIZE 0 CACHE STRING
  "Sources per unity batch of a test executable; 0: one batch for the whole executable")
set(JUKORA_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)
# A test executable's batches follow its groups of sources (jukora_add_test's
# and each jukora_test_batch's) when the executable would be one batch.
set(_jukora_test_unity_groups OFF)
if(JUKORA_TEST_UNITY_BATCH_SIZE EQUAL 0 AND NOT JUKORA_UNITY_BATCH_SIZE EQUAL 0)
  set(_jukora_test_unity_groups ON)
endif()

if(JUKORA_DEBUG_INFO STREQUAL "lines")
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
elseif(JUKORA_DEBUG_INFO STREQUAL "none")
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g0>)
elseif(NOT JUKORA_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "JUKORA_DEBUG_INFO must be full, lines or none, not '${JUKORA_DEBUG_INFO}'")
endif()

# jukora_test_code_options(<option>...): the folders the top-level CMakeLists.txt
# adds from here on compile with the app's options followed by these, except in
# a Debug build (test-only code: tests at -O0 without debug info; the libraries
# they link keep their level).
function(jukora_test_code_options)
  get_property(app_options GLOBAL PROPERTY JUKORA_APP_COMPILE_OPTIONS)
  get_property(saved GLOBAL PROPERTY JUKORA_APP_COMPILE_OPTIONS SET)
  if(NOT saved)
    get_directory_property(app_options COMPILE_OPTIONS)
    set_property(GLOBAL PROPERTY JUKORA_APP_COMPILE_OPTIONS "${app_options}")
  endif()
  foreach(option IN LISTS ARGN)
    list(APPEND app_options "$<$<NOT:$<CONFIG:Debug>>:${option}>")
  endforeach()
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${app_options}")
endfunction()

include(CheckLinkerFlag)
set(_jukora_linkers ${JUKORA_LINKER})
if(JUKORA_LINKER STREQUAL "auto")
  set(_jukora_linkers mold lld)
endif()
foreach(linker IN LISTS _jukora_linkers)
  if(linker STREQUAL "default")
    break()
  endif()
  check_linker_flag(CXX "-fuse-ld=${linker}" JUKORA_HAVE_LINKER_${linker})
  if(JUKORA_HAVE_LINKER_${linker})
    add_link_options(-fuse-ld=${linker})
    break()
  elseif(NOT JUKORA_LINKER STREQUAL "auto")
    message(FATAL_ERROR "JUKORA_LINKER=${linker}, but the compiler cannot link with it")
  endif()
endforeach()

# Precompiled headers are cached by ccache only with this sloppiness.
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$" AND (JUKORA_PCH OR JUKORA_TEST_PCH OR JUKORA_BENCH_PCH OR JUKORA_QML_HELPER_PCH))
  find_program(JUKORA_ENV_PROGRAM env REQUIRED)
  set(CMAKE_CXX_COMPILER_LAUNCHER
    ${JUKORA_ENV_PROGRAM} CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# _jukora_build_speed(<target> <pch header> [<batch size>]): unity batches and the
# precompiled header for one target of the helpers below.
function(_jukora_build_speed target pch)
  set(batch_size ${JUKORA_UNITY_BATCH_SIZE})
  if(ARGC GREATER 2 AND NOT JUKORA_UNITY_BATCH_SIZE EQUAL 0)
    set(batch_size ${ARGV2})
  endif()
  if(JUKORA_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${batch_size})
  endif()
  if(JUKORA_PCH)
    target_precompile_headers(${target} PRIVATE "${JUKORA_PCH_DIR}/${pch}")
    _jukora_moc_unit_without_pch(${target})
  endif()
endfunction()

# The precompiled header that every test executable shares (JUKORA_TEST_PCH):
# made once by jukora_test_pch (tests/common), which links only what every test
# links. GCC takes a precompiled header only where each macro defined when it
# was made is defined alike, so the donor carries the smallest set of
# definitions, and Qt's per-folder QT_TESTCASE_BUILDDIR/SOURCEDIR (used only by
# QTEST_MAIN and QFINDTESTDATA, which the GoogleTest executables do not use)
# are taken back from the donor and every test; a test with other definitions
# still builds, it just parses the headers itself.
function(_jukora_shared_test_pch target)
  target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
  _jukora_moc_unit_without_pch(${target})
endfunction()

# _jukora_moc_unit_without_pch(<target>): AUTOMOC's mocs_compilation.cpp of the
# target compiles without the precompiled header. Our classes' moc output is
# compiled inside the unity batches, so that unit is empty or nearly so, and
# loading the tests' 230-MB header was all it cost (see "Build time").
function(_jukora_moc_unit_without_pch target)
  get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
  if(NOT autogen_dir)
    set(autogen_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen)
  endif()
  set_source_files_properties(${autogen_dir}/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# The precompiled headers that Qt's generated objects of every QML module of
# the app share (JUKORA_QML_HELPER_PCH): the plugin import
# (<target>plugin_init.cpp: <QtPlugin>) and the plugin class
# (<target>plugin_<Uri>Plugin.cpp: <QQmlExtensionPlugin>) reuse
# jukora_qml_plugin_pch's, the compiled QML's loader
# (<target>_qmlcache_loader.cpp: <QtQml/qqmlprivate.h>) jukora_qml_loader_pch's.
# Each of these objects is a compiler run of its own that reads little but those
# headers. The makers link only Qt Qml, which every module links, so their
# definitions are a subset of every module's; the plugin objects also define
# QT_PLUGIN and QT_STATICPLUGIN (which <QtPlugin> reads), the loader does not,
# hence two headers. They are made with the app's options, so only modules of
# the app take them (a test's QML module compiles at the tests' level).
if(JUKORA_QML_HELPER_PCH)
  foreach(kind IN ITEMS plugin loader)
    add_library(jukora_qml_${kind}_pch OBJECT "${JUKORA_PCH_DIR}/QmlHelperPch.cpp")
    target_link_libraries(jukora_qml_${kind}_pch PRIVATE Qt6::Qml)
    set_target_properties(jukora_qml_${kind}_pch PROPERTIES
      POSITION_INDEPENDENT_CODE ON AUTOMOC OFF AUTOUIC OFF)
  endforeach()
  target_compile_definitions(jukora_qml_plugin_pch PRIVATE QT_PLUGIN QT_STATICPLUGIN)
  target_precompile_headers(jukora_qml_plugin_pch PRIVATE "${JUKORA_PCH_DIR}/JukoraQmlPluginPch.h")
  target_precompile_headers(jukora_qml_loader_pch PRIVATE "${JUKORA_PCH_DIR}/JukoraQmlLoaderPch.h")
endif()

# jukora_unity_exclude(<source> ...): compiles these sources on their own,
# outside the unity batches (see docs/ARCHITECTURE.md before using it).
function(jukora_unity_exclude)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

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
  _jukora_build_speed(${target} JukoraPch.h ${JUKORA_LIBRARY_UNITY_BATCH_SIZE})
  if(ARG_QML_URI)
    string(REPLACE "." "/" qml_path "${ARG_QML_URI}")
    # The QML modules of the linked libraries are the module's dependencies:
    # qmllint reads their types where a layout names them. A screen family
    # made later (folders are added in name order) is named by its folder;
    # Qt Quick gives the base types of the module's own items and the types of
    # C++ properties such as QColor and QQuickWindow.
    set(qml_dependencies QtQuick)
    foreach(lib IN LISTS ARG_LIBS)
      if(TARGET ${lib} AND NOT lib MATCHES "^Qt6::")
        get_target_property(lib_uri ${lib} QT_QML_MODULE_URI)
        if(lib_uri)
          list(APPEND qml_dependencies ${lib_uri})
        endif()
      elseif(lib MATCHES "^jukora_screens_([a-z]+)$")
        string(SUBSTRING "${CMAKE_MATCH_1}" 0 1 first)
        string(SUBSTRING "${CMAKE_MATCH_1}" 1 -1 rest)
        string(TOUPPER "${first}" first)
        list(APPEND qml_dependencies "Jukora.Screens.${first}${rest}")
      elseif(lib STREQUAL "Qt6::Quick")
        list(APPEND qml_dependencies QtQuick)
      endif()
    endforeach()
    list(REMOVE_DUPLICATES qml_dependencies)
    qt_add_qml_module(${target}
      OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${qml_path}
      URI ${ARG_QML_URI}
      VERSION 1.0
      DEPENDENCIES ${qml_dependencies}
      QML_FILES ${ARG_QML_FILES}
      RESOURCES ${ARG_RESOURCES}
)
    # The module still ships its QML precompiled; only the C++ that qmlcachegen
    # would write for bindings and functions is left out (see "Build time").
    if(JUKORA_QML_COMPILE STREQUAL "bytecode")
      set_property(TARGET ${target} APPEND PROPERTY QT_QMLCACHEGEN_ARGUMENTS --only-bytecode)
    endif()
  endif()
  # Qt's helper targets of the library (resources, also those a later
  # qt_add_resources adds, plugin import, compiled QML loader) hold no class for
  # moc; without AUTOMOC they skip an autogen step and an empty moc unit each.
  # The app's modules (added before jukora_test_code_options changes the
  # options) take the shared precompiled headers of those helpers.
  get_property(helper_pch GLOBAL PROPERTY JUKORA_APP_COMPILE_OPTIONS SET)
  if(helper_pch OR NOT JUKORA_QML_HELPER_PCH)
    set(helper_pch OFF)
  else()
    set(helper_pch ON)
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _jukora_finish_library [[${target}]] ${helper_pch})")
endfunction()

function(_jukora_finish_library target helper_pch)
  get_directory_property(made BUILDSYSTEM_TARGETS)
  foreach(helper IN LISTS made)
    if(helper MATCHES "^${target}(_resources_[0-9]+|plugin_init|_qmlcache)$")
      set_target_properties(${helper} PROPERTIES AUTOMOC OFF)
    endif()
    if(NOT helper_pch)
      continue()
    elseif(helper MATCHES "^${target}plugin(_init)?$")
      target_precompile_headers(${helper} REUSE_FROM jukora_qml_plugin_pch)
      _jukora_moc_unit_without_pch(${helper})
    elseif(helper STREQUAL "${target}_qmlcache")
      target_precompile_headers(${helper} REUSE_FROM jukora_qml_loader_pch)
    endif()
  endforeach()
endfunction()

# jukora_add_test(<name> SOURCES ... [LIBS ...])
# A GoogleTest executable with the shared Qt-aware main, registered with ctest.
# One executable per test folder: jukora_test_batch adds the folder's further
# groups of sources to it.
function(jukora_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE jukora_testmain ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  _jukora_build_speed(${name} JukoraTestPch.h)
  # Test code at -O0 spends much of a batch loading the headers: one batch per
  # group of sources loads them once (see docs/ARCHITECTURE.md, "Build time").
  # With JUKORA_UNITY_BATCH_SIZE 0 (scripts/check-unity) the whole executable
  # is one batch, so that every two of its files meet.
  if(JUKORA_UNITY_BUILD)
    if(_jukora_test_unity_groups)
      set_target_properties(${name} PROPERTIES UNITY_BUILD_MODE GROUP)
      _jukora_test_unity_group(${name} ${ARG_SOURCES})
    else()
      set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${JUKORA_TEST_UNITY_BATCH_SIZE})
    endif()
  endif()
  if(JUKORA_TEST_PCH AND NOT JUKORA_PCH AND TARGET jukora_test_pch)
    _jukora_shared_test_pch(${name})
    target_precompile_headers(${name} REUSE_FROM jukora_test_pch)
  endif()
  # Listing the tests waits until ctest runs, so linking a test is not
  # followed by starting it.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # Two single-valued properties: a list in one of them is split apart on
    # its way through the discovery script and loses its second entry.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "JUKORA_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}" ${ARG_PROPERTIES})
  _jukora_test_costs()
endfunction()

# jukora_test_batch(<test> SOURCES ... [LIBS ...])
# More sources of a test executable made by jukora_add_test (its own folder or
# one below), compiled in a unity batch of their own when every group is one
# batch (JUKORA_TEST_UNITY_BATCH_SIZE 0): a change to the group rebuilds the
# group, not the whole executable. The sources must also compile in one batch
# with the executable's others (scripts/check-unity). LIBS are linked to the
# whole executable; the group's include folders and definitions go to the
# executable with target_include_directories/target_compile_definitions.
function(jukora_test_batch name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(sources "")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE)
    list(APPEND sources "${source}")
  endforeach()
  target_sources(${name} PRIVATE ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(JUKORA_UNITY_BUILD AND _jukora_test_unity_groups)
    _jukora_test_unity_group(${name} ${sources})
  endif()
  # The folder's own add_test entries keep their costs.
  _jukora_test_costs()
endfunction()

# _jukora_test_unity_group(<test> <source>...): the sources form the next unity
# batch of the test executable (numbered 0, 1, ... in the order of the calls).
function(_jukora_test_unity_group name)
  get_target_property(group ${name} JUKORA_TEST_UNITY_GROUPS)
  if(NOT group)
    set(group 0)
  endif()
  math(EXPR next "${group} + 1")
  set_target_properties(${name} PROPERTIES JUKORA_TEST_UNITY_GROUPS ${next})
  set(sources "")
  foreach(source IN LISTS ARGN)
    get_filename_component(source "${source}" ABSOLUTE)
    list(APPEND sources "${source}")
  endforeach()
  set_source_files_properties(${sources} TARGET_DIRECTORY ${name} PROPERTIES UNITY_GROUP ${name}_${group})
endfunction()

# The long tests' cost and weight for ctest (tests/TestCosts.txt). Without
# times of its own (a fresh clone) ctest starts tests by descending COST, so the
# longest start first instead of last; a test with PROCESSORS n takes n of
# ctest's -j slots, so CPU-heavy ones do not pile up while scripts/test lets
# more tests run than there are cores (most of them wait). Applied once per
# folder that adds a test, at the end of its CMakeLists.txt: an add_test of
# the folder directly, a GoogleTest case by a ctest include that runs after the
# folder's test listing (a name that is not there is ignored).
function(_jukora_test_costs)
  get_property(scheduled DIRECTORY PROPERTY JUKORA_TEST_COSTS_SCHEDULED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY JUKORA_TEST_COSTS_SCHEDULED ON)
    cmake_language(DEFER CALL _jukora_apply_test_costs)
  endif()
endfunction()

function(_jukora_apply_test_costs)
  set(table "${PROJECT_SOURCE_DIR}/tests/TestCosts.txt")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  file(STRINGS "${table}" rows REGEX "^[^# \t]")
  set(script "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
    list(GET fields 0 test)
    list(GET fields 1 cost)
    set(properties COST ${cost})
    list(LENGTH fields count)
    if(count GREATER 2)
      list(GET fields 2 processors)
      list(APPEND properties PROCESSORS ${processors})
    endif()
    if(TEST "${test}")
      set_tests_properties("${test}" PROPERTIES ${properties})
    else()
      list(JOIN properties " " properties)
      string(APPEND script "set_tests_properties([==[${test}]==] PROPERTIES ${properties})\n")
    endif()
  endforeach()
  set(include "${CMAKE_CURRENT_BINARY_DIR}/jukora_test_costs.cmake")
  file(CONFIGURE OUTPUT "${include}" CONTENT "${script}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()
