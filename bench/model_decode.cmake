jukora_add_bench(bench_model_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModelDecodeBench.cpp LIBS jukora_model)
