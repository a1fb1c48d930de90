# The guest page's library search on the stand-in service (100,000 tracks).
if(TARGET jukora_service)
  jukora_add_bench(bench_guest_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/GuestSearchBench.cpp LIBS jukora_service)
endif()
