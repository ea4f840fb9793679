# The controller simulator on the command line, to try the program on-line.
add_executable(yaskawa ${CMAKE_CURRENT_SOURCE_DIR}/yaskawa/YaskawaMain.cpp)
target_link_libraries(yaskawa PRIVATE peer_yaskawa)
set_target_properties(yaskawa PROPERTIES AUTOMOC OFF)
