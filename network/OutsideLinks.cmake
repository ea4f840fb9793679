# The KRC and Fanuc links: a fuzz target for the KRC framing and element
# reading, which needs only its own source.
if(KESTRANE_FUZZ)
  add_executable(fuzz_krc_notifications ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/KrcNotificationFuzz.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/KrcXml.cpp)
  target_compile_options(fuzz_krc_notifications PRIVATE -fsanitize=fuzzer,address)
  target_link_options(fuzz_krc_notifications PRIVATE -fsanitize=fuzzer,address)
  target_include_directories(fuzz_krc_notifications PRIVATE ${CMAKE_SOURCE_DIR})
endif()
