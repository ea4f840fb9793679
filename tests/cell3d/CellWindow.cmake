# The 3D cell window of the main program: its text relay both ways against
# the scene model, the cell's hardware handed to the driver, the window's
# commands, and the project's cell services.
kestrane_add_test(test_cell_window
    ${CMAKE_CURRENT_SOURCE_DIR}/CellWindowFakes.h
    ${CMAKE_CURRENT_SOURCE_DIR}/CellWindowRelayTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/CellWindowHardwareTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/CellWindowFrameTest.cpp)
target_link_libraries(test_cell_window PRIVATE shell Qt6::Test)
target_include_directories(test_cell_window PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(test_cell_window PRIVATE
    CELL_SAMPLE_PROJECT="${CMAKE_SOURCE_DIR}/data/CommonFiles/Halvornex/Tavmoren V10/Documents/Projects/MHJF/Sample/")
