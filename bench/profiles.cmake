jukora_add_bench(bench_profiles SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProfilesBench.cpp LIBS jukora_screens_profiles)
