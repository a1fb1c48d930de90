jukora_add_bench(bench_djsoftware SOURCES ${CMAKE_CURRENT_LIST_DIR}/DJSoftwareBench.cpp LIBS jukora_djsoftware)
