find_package(Qt6 REQUIRED COMPONENTS Concurrent)
jukora_add_bench(bench_match_screens
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MatchScreensBench.cpp
  LIBS jukora_screens_matching jukora_librarysources jukora_rekordbox Qt6::Core Qt6::Concurrent)

# Against servers on loopback: the import through the stand-in web service and
# the DJ's Spotify playlists from the tests' fake server (test-support
# libraries: only when the tests are built).
if(TARGET jukora_test_service AND TARGET jukora_test_live)
  add_executable(bench_match_screens_loopback ${CMAKE_CURRENT_LIST_DIR}/MatchScreensLoopbackBench.cpp
    ${PROJECT_SOURCE_DIR}/tests/webservice/FakeHttpServer.h ${PROJECT_SOURCE_DIR}/tests/webservice/FakeHttpServer.cpp)
  target_link_libraries(bench_match_screens_loopback PRIVATE
    jukora_screens_matching jukora_screens_matchingplugin jukora_test_live jukora_test_service
    Qt6::Network Qt6::Quick Qt6::Test)
  target_include_directories(bench_match_screens_loopback PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/live ${PROJECT_SOURCE_DIR}/tests/common ${PROJECT_SOURCE_DIR}/tests/webservice
    ${PROJECT_SOURCE_DIR}/tests/matching ${PROJECT_SOURCE_DIR}/tests/screens/matching ${PROJECT_SOURCE_DIR}/src/screens/matching)
  set_target_properties(bench_match_screens_loopback PROPERTIES AUTOMOC ON)
endif()
