# The install layout ("cmake --install", the Debian package). Interface texts,
# QML modules, fonts, images and the stand-in's pages are compiled into the
# programs; what a program reads from files is installed under share/jukora
# in the source tree's folder names and found relative to the program
# (platform/DataFolders.h). Nothing test-only is installed.

install(TARGETS jukora jukora-service jukora-cdjlink jukora-overlay-server
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A manual page per program, compressed as Debian's policy asks.
foreach(program IN ITEMS jukora jukora-service jukora-cdjlink jukora-overlay-server)
  install(CODE "
    execute_process(COMMAND gzip -9 -n -c [[${PROJECT_SOURCE_DIR}/resources/man/${program}.1]]
      OUTPUT_FILE [[${PROJECT_BINARY_DIR}/man/${program}.1.gz]] COMMAND_ERROR_IS_FATAL ANY)
  ")
  install(FILES ${PROJECT_BINARY_DIR}/man/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)

# The embedded interpreter's module (its tests stay in tests/rekordbox).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/rekordbox_bridge
  DESTINATION ${CMAKE_INSTALL_DATADIR}/jukora/python
  FILES_MATCHING PATTERN "*.py"
  PATTERN "__pycache__" EXCLUDE)

# Desktop integration: the one desktop entry (scripts/desktop-entry installs
# the same file for a build tree), the icons and the software centres' metadata.
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/jukora.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  RENAME ${JUKORA_APP_ID}.desktop)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/jukora.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/desktop/${JUKORA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/desktop/${JUKORA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The stand-in service as a systemd user unit (not enabled: "systemctl --user
# start jukora-service"). Its ExecStart names the program in the prefix the
# tree is installed into, which "cmake --install --prefix" may change.
install(CODE "
  set(JUKORA_INSTALLED_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file([[${PROJECT_SOURCE_DIR}/resources/desktop/jukora-service.service.in]]
    [[${PROJECT_BINARY_DIR}/desktop/jukora-service.service]] @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/desktop/jukora-service.service
  DESTINATION lib/systemd/user)
