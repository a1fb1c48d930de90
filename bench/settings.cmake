# Needs the live objects' fakes of the tests for the screen's live state.
if(TARGET jukora_test_live)
  jukora_add_bench(bench_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsBench.cpp
                   LIBS jukora_screens_settings jukora_test_live)
  target_include_directories(bench_settings PRIVATE ${PROJECT_SOURCE_DIR}/tests/live ${PROJECT_SOURCE_DIR}/tests/common)
endif()
