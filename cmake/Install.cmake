# cmake --install: the programs, the libraries and the data they read, laid out
# for a Linux desktop. The program folder (executables, libraries, settings
# and templates) is <prefix>/lib/tavmoren, as the programs look for their data
# beside their own executable, and the driver beside its library; bin/ and
# lib/ get links to it. The user's own data goes to the XDG folders on the
# first start, never into the program folder.
include(GNUInstallDirs)
set(KESTRANE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/tavmoren)

install(TARGETS kestrane tolvander ZR700 Tandrix32
        RUNTIME DESTINATION ${KESTRANE_INSTALL_DIR}
        LIBRARY DESTINATION ${KESTRANE_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/driver/ZR700.h ${CMAKE_SOURCE_DIR}/link/Tandrix32.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/program/ DESTINATION ${KESTRANE_INSTALL_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/CommonFiles DESTINATION ${KESTRANE_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/kestrane.desktop
              ${CMAKE_SOURCE_DIR}/data/desktop/tolvander.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The project (.WS) and cell (.3DC) file types, so that a file manager opens
# them with the programs above.
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/kestrane.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/kestrane.svg
              ${CMAKE_SOURCE_DIR}/data/desktop/tolvander.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Relative links, so that the installed tree can be moved as a whole.
foreach(link IN ITEMS
        "${CMAKE_INSTALL_BINDIR}/kestrane|../${KESTRANE_INSTALL_DIR}/kestrane"
        "${CMAKE_INSTALL_BINDIR}/tolvander|../${KESTRANE_INSTALL_DIR}/tolvander"
        "${CMAKE_INSTALL_LIBDIR}/libZR700.so|tavmoren/libZR700.so"
        "${CMAKE_INSTALL_LIBDIR}/libTandrix32.so|tavmoren/libTandrix32.so")
  string(REPLACE "|" ";" parts "${link}")
  list(GET parts 0 name)
  list(GET parts 1 target)
  install(CODE "
    set(name \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${name}\")
    get_filename_component(folder \"\${name}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${folder}\")
    file(REMOVE \"\${name}\")
    file(CREATE_LINK \"${target}\" \"\${name}\" SYMBOLIC)
    message(STATUS \"Installing: \${name} -> ${target}\")")
endforeach()

# The desktop reads file types and their programs from caches. A staged
# install (DESTDIR) leaves them to the package's own triggers.
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    find_program(update_mime update-mime-database)
    find_program(update_desktop update-desktop-database)
    if(update_mime)
      execute_process(COMMAND \"\${update_mime}\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/mime\")
    endif()
    if(update_desktop)
      execute_process(COMMAND \"\${update_desktop}\" -q
                      \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    endif()
  endif()")

# The help PDFs the build lays out (data/CMakeLists.txt).
install(FILES ${KESTRANE_HELP_PDFS} DESTINATION ${KESTRANE_INSTALL_DIR})
