# The KRC and Fanuc links: their texts, framing and dispatch, and the TCP
# client against the controller simulators on loopback.
kestrane_add_test(test_outside_links ${CMAKE_CURRENT_LIST_DIR}/OutsideLinksTest.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/OutsideLinksLoopbackTest.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/OutsideLinksSupport.h)
target_link_libraries(test_outside_links PRIVATE network peer_krc peer_fanuc Qt6::Test)
target_include_directories(test_outside_links PRIVATE ${CMAKE_SOURCE_DIR})

# The main frame's handlers of both links, and going on-line against the
# simulators through the shell's outside services.
kestrane_add_test(test_outside_links_frame ${CMAKE_CURRENT_LIST_DIR}/OutsideLinksFrameTest.cpp)
target_link_libraries(test_outside_links_frame PRIVATE shell peer_krc peer_fanuc)
target_include_directories(test_outside_links_frame PRIVATE ${CMAKE_SOURCE_DIR}
                           ${CMAKE_SOURCE_DIR}/tests/mainframe)

# The program's Control On and Off lines in the application, against both
# controller simulators.
if(TARGET shell)
  kestrane_add_test(test_outside_links_program
                    ${CMAKE_CURRENT_LIST_DIR}/OutsideLinksProgramTest.cpp
                    ${CMAKE_CURRENT_LIST_DIR}/OutsideLinksLostTest.cpp)
  target_link_libraries(test_outside_links_program PRIVATE shell peer_krc peer_fanuc)
  target_include_directories(test_outside_links_program PRIVATE ${CMAKE_SOURCE_DIR}
                             ${CMAKE_SOURCE_DIR}/tests/mainframe)
endif()
