jukora_add_bench(bench_library SOURCES ${CMAKE_CURRENT_LIST_DIR}/LibraryBench.cpp LIBS jukora_screens_library)
