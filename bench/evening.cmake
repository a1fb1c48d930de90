# The application's memory over a compressed evening against the stand-in web
# service (the tests' stand-in and preferences: only when the tests are built).
#   QT_QPA_PLATFORM=offscreen scripts/bench bench_evening [--minutes 3] [--smaps]
if(TARGET jukora_test_service AND TARGET jukora_test_live)
  add_executable(bench_evening ${CMAKE_CURRENT_LIST_DIR}/EveningMemoryBench.cpp)
  target_link_libraries(bench_evening PRIVATE benchmark::benchmark
    jukora_app jukora_appplugin jukora_consoleplugin jukora_webservice jukora_webserviceplugin
    jukora_test_live jukora_test_service Qt6::Widgets Qt6::Test)
  target_include_directories(bench_evening PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/live
    ${PROJECT_SOURCE_DIR}/tests/common)
  set_target_properties(bench_evening PROPERTIES AUTOMOC ON)
  # The application's web engine, where the application has it.
  find_package(Qt6 QUIET COMPONENTS WebEngineQuick)
  if(Qt6WebEngineQuick_FOUND)
    target_link_libraries(bench_evening PRIVATE Qt6::WebEngineQuick)
    target_compile_definitions(bench_evening PRIVATE JUKORA_HAVE_WEBENGINE)
  endif()
endif()
