find_package(Qt6 REQUIRED COMPONENTS Concurrent)
jukora_add_bench(bench_match_screens
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MatchScreensBench.cpp
  LIBS jukora_screens_matching jukora_librarysources jukora_rekordbox Qt6::Core Qt6::Concurrent)
