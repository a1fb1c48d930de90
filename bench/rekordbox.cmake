if(TARGET jukora_rekordbox)
  jukora_add_bench(bench_rekordbox
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/RekordboxBench.cpp
    LIBS jukora_rekordbox Qt6::Core)
  target_compile_definitions(bench_rekordbox PRIVATE JUKORA_BENCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
