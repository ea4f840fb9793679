# The vision and XtraDrive links against their simulators.
kestrane_add_test(test_device_links
                  ${CMAKE_CURRENT_LIST_DIR}/DeviceLinksVisionTest.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/DeviceLinksXtraDriveTest.cpp)
target_link_libraries(test_device_links PRIVATE network peer_vision peer_xtradrive Qt6::Test)
target_include_directories(test_device_links PRIVATE ${CMAKE_SOURCE_DIR})

# The XtraDrive program lines in the application, against the drive simulator.
if(TARGET shell)
  kestrane_add_test(test_device_links_program ${CMAKE_CURRENT_LIST_DIR}/DeviceLinksProgramTest.cpp)
  target_link_libraries(test_device_links_program PRIVATE shell peer_xtradrive)
  target_include_directories(test_device_links_program PRIVATE ${CMAKE_SOURCE_DIR}
                             ${CMAKE_SOURCE_DIR}/tests/mainframe)
endif()
