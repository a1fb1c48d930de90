# The contest list, decoding and detail in the app; the stand-in's draw.
jukora_add_bench(bench_contests SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContestsBench.cpp
  LIBS jukora_screens_contests jukora_screens_contestsplugin jukora_service)
