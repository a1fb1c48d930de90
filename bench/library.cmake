jukora_add_bench(bench_library SOURCES ${CMAKE_CURRENT_LIST_DIR}/LibraryBench.cpp LIBS jukora_screens_library jukora_screens_libraryplugin Qt6::Quick)
# The audio files of the tag benchmarks are made as the tests make theirs.
target_include_directories(bench_library PRIVATE ${PROJECT_SOURCE_DIR}/tests/librarysources)

# The imports against the stand-in service (test-support libraries: only when
# the tests are built).
if(TARGET jukora_test_service AND TARGET jukora_test_live)
  add_executable(bench_library_import ${CMAKE_CURRENT_LIST_DIR}/LibraryImportBench.cpp)
  target_link_libraries(bench_library_import PRIVATE jukora_screens_library jukora_test_live jukora_test_service Qt6::Test)
  target_include_directories(bench_library_import PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/live ${PROJECT_SOURCE_DIR}/tests/common ${PROJECT_SOURCE_DIR}/tests/screens/library
    ${PROJECT_SOURCE_DIR}/tests/screens/shared
    ${PROJECT_SOURCE_DIR}/src/screens/library)
  set_target_properties(bench_library_import PROPERTIES AUTOMOC ON)
endif()
