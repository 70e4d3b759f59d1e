# Install rules (cmake --install, GNU folders), as make deb packages them:
#   BINDIR/recman
#   LIBDIR/libRECLINK64.so.1.0.0, .so.1 (SONAME), .so (COBOL's dynamic CALL
#     and COB_PRE_LOAD=libRECLINK64 open this name at run time)
#   LIBDIR/reclink/libw64btrv.so, the engine, off the system's search path,
#     and libreclink_sqlite.so, its SQLite
#   INCLUDEDIR/reclink/reclink.h, INCLUDEDIR/reclink/engine/client_api.h
#   LIBDIR/pkgconfig/reclink.pc, LIBDIR/cmake/RecLink/ (find_package(RecLink))
#   DATADIR/reclink/cobol/ (copybooks, worked examples), c/, sample/
#   DOCDIR (README.md, docs/), MANDIR/man1/recman.1, the bash completion
set(RECLINK_ENGINE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/${RECLINK_ENGINE_DIR_NAME})
set(RECLINK_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/reclink)
set(RECLINK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/RecLink)

install(TARGETS recman RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS RECLINK64 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Installed, the library looks for the engine in the private folder alone.
install(CODE "
  file(RPATH_CHANGE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:RECLINK64>\"
       OLD_RPATH \"\$ORIGIN:\$ORIGIN/${RECLINK_ENGINE_DIR_NAME}\" NEW_RPATH \"\$ORIGIN/${RECLINK_ENGINE_DIR_NAME}\")
")
install(TARGETS w64btrv LIBRARY DESTINATION ${RECLINK_ENGINE_LIBDIR})
# The engine's SQLite, beside it (recman holds its own).
install(TARGETS reclink_sqlite LIBRARY DESTINATION ${RECLINK_ENGINE_LIBDIR})

install(FILES ${PROJECT_SOURCE_DIR}/interface/include/reclink/reclink.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/reclink)
install(FILES ${PROJECT_SOURCE_DIR}/engine/include/engine/client_api.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/reclink/engine)

file(GLOB reclink_copybooks ${PROJECT_SOURCE_DIR}/examples/cobol/*.cpy)
install(FILES ${reclink_copybooks}
              ${PROJECT_SOURCE_DIR}/examples/cobol/CUSTDEMO.cob
              ${PROJECT_SOURCE_DIR}/examples/cobol/TRANSFER.cob
        DESTINATION ${RECLINK_SHARE_DIR}/cobol)
install(FILES ${PROJECT_SOURCE_DIR}/examples/c/version.c DESTINATION ${RECLINK_SHARE_DIR}/c)
install(FILES ${PROJECT_SOURCE_DIR}/demo/sample/customers.layout
              ${PROJECT_SOURCE_DIR}/demo/sample/customers.tsv
        DESTINATION ${RECLINK_SHARE_DIR}/sample)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB reclink_doc_pages ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${reclink_doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# reclink.pc is written at install time, for the prefix given then
# (cmake --install --prefix), which the tree's configure may not know;
# straight into its place, so that two installs at once share no file.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(RECLINK_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(RECLINK_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(RECLINK_SHARE_DIR \"${RECLINK_SHARE_DIR}\")
  set(RECLINK_ENGINE_DIR_NAME \"${RECLINK_ENGINE_DIR_NAME}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(pc_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/reclink.pc\")
  message(STATUS \"Installing: \${pc_file}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/reclink.pc.in\" \"\${pc_file}\" @ONLY)
")

# The CMake package finds its files from its own folder: relocatable.
file(RELATIVE_PATH RECLINK_CMAKE_TO_PREFIX /prefix/${RECLINK_CMAKE_DIR} /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/RecLinkConfig.cmake.in
               ${CMAKE_BINARY_DIR}/install/RecLinkConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/install/RecLinkConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/install/RecLinkConfig.cmake
              ${CMAKE_BINARY_DIR}/install/RecLinkConfigVersion.cmake
        DESTINATION ${RECLINK_CMAKE_DIR})

if(TARGET recman_man_page)
  install(FILES ${RECMAN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${RECMAN_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()
