jukora_add_bench(bench_media SOURCES ${CMAKE_CURRENT_LIST_DIR}/MediaBench.cpp LIBS jukora_screens_media)
