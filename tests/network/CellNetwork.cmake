# The cell link, station-driver mode and their readers, over loopback against
# the cell-management station simulator.
kestrane_add_test(test_cell_network
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkSupport.h
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkFormatTest.cpp
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkLinkTest.cpp
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkStationTest.cpp
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkFakeHost.h
                  ${CMAKE_CURRENT_SOURCE_DIR}/CellNetworkWindowTest.cpp)
target_link_libraries(test_cell_network PRIVATE network peer_cellstation Qt6::Test)
target_include_directories(test_cell_network PRIVATE ${CMAKE_SOURCE_DIR})
