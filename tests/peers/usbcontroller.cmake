# The simulated USB robot controller, behind the driver's device interface.
add_library(peer_usbcontroller STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/usbcontroller/UsbControllerSim.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/usbcontroller/UsbControllerSim.h)
target_include_directories(peer_usbcontroller PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/usbcontroller
                                                     ${CMAKE_SOURCE_DIR})
set_target_properties(peer_usbcontroller PROPERTIES AUTOMOC OFF)
target_link_libraries(peer_usbcontroller PUBLIC driver)
if(TARGET test_driver)
  target_link_libraries(test_driver PRIVATE peer_usbcontroller)
endif()
