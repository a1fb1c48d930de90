jukora_add_bench(bench_matching
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MatchingBench.cpp
  LIBS jukora_matching Qt6::Core)
