# A venue evening against the local web service: guests from their own
# loopback addresses on the venue side, the DJ's live objects on the live channel
# (uses the tests' fakes for the app's neighbours: only when the tests are built).
#   scripts/bench bench_service_load [--seconds 600] [--guests 300] [--hostile half-sent] …
# ctest runs a few seconds of it on the test build, to prove that it works
# (nothing acknowledged is lost; the times of that unoptimised build decide nothing).
if(TARGET jukora_test_live AND TARGET jukora_service)
  add_executable(bench_service_load ${CMAKE_CURRENT_LIST_DIR}/ServiceLoadBench.cpp)
  target_link_libraries(bench_service_load PRIVATE
    jukora_service jukora_live jukora_test_live Qt6::Network Qt6::Gui)
  target_include_directories(bench_service_load PRIVATE ${PROJECT_SOURCE_DIR}/tests/live ${PROJECT_SOURCE_DIR}/tests/common)
  set_target_properties(bench_service_load PROPERTIES AUTOMOC ON)
  add_test(NAME bench.service_load_short
    COMMAND bench_service_load --seconds 4 --guests 40 --song-seconds 1.5 --burst-seconds 1 --ramp-seconds 1 --library 2000 --writes-only)
  set_tests_properties(bench.service_load_short PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endif()
