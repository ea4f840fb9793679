# The vision and XtraDrive links: a fuzz target for the drives' reply parser.
if(KESTRANE_FUZZ)
  add_executable(fuzz_xtradrive_reply ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/XtraDriveReplyFuzz.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/XtraDriveProtocol.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/VisionLink.cpp)
  target_compile_options(fuzz_xtradrive_reply PRIVATE -fsanitize=fuzzer,address)
  target_link_options(fuzz_xtradrive_reply PRIVATE -fsanitize=fuzzer,address)
  target_include_directories(fuzz_xtradrive_reply PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(fuzz_xtradrive_reply PRIVATE platform_core)
endif()
