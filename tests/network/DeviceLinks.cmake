# The vision and XtraDrive links against their simulators.
kestrane_add_test(test_device_links
                  ${CMAKE_CURRENT_LIST_DIR}/DeviceLinksVisionTest.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/DeviceLinksXtraDriveTest.cpp)
target_link_libraries(test_device_links PRIVATE network peer_vision peer_xtradrive Qt6::Test)
target_include_directories(test_device_links PRIVATE ${CMAKE_SOURCE_DIR})
