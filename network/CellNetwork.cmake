# Fuzz targets of the cell link's frame reader and of the dBASE reader.
if(KESTRANE_FUZZ)
  add_executable(fuzz_cell_frame ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/CellFrameFuzz.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/CellMessage.cpp)
  target_compile_options(fuzz_cell_frame PRIVATE -fsanitize=fuzzer,address)
  target_link_options(fuzz_cell_frame PRIVATE -fsanitize=fuzzer,address)
  target_include_directories(fuzz_cell_frame PRIVATE ${CMAKE_SOURCE_DIR})

  add_executable(fuzz_dbf_table ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/DbfTableFuzz.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/DbfTable.cpp)
  target_compile_options(fuzz_dbf_table PRIVATE -fsanitize=fuzzer,address)
  target_link_options(fuzz_dbf_table PRIVATE -fsanitize=fuzzer,address)
  target_include_directories(fuzz_dbf_table PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(fuzz_dbf_table PRIVATE platform_files platform_core Qt6::Core)
endif()
