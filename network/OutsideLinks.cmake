# The KRC and Fanuc links: a fuzz target for the KRC framing and element
# reading, which needs only its own source, and one for the Fanuc reports.
if(KESTRANE_FUZZ)
  add_executable(fuzz_krc_notifications ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/KrcNotificationFuzz.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/KrcXml.cpp)
  target_compile_options(fuzz_krc_notifications PRIVATE -fsanitize=fuzzer,address)
  target_link_options(fuzz_krc_notifications PRIVATE -fsanitize=fuzzer,address)
  target_include_directories(fuzz_krc_notifications PRIVATE ${CMAKE_SOURCE_DIR})
  add_executable(fuzz_fanuc_reply ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FanucReplyFuzz.cpp)
  target_compile_options(fuzz_fanuc_reply PRIVATE -fsanitize=fuzzer,address)
  target_link_options(fuzz_fanuc_reply PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(fuzz_fanuc_reply PRIVATE network)
endif()
