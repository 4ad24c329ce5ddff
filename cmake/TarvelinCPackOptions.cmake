# Read by cpack once per generator (CPACK_PROJECT_CONFIG_FILE). Chooses which install
# components go into the package: the Debian package ships the exceptions file as a conffile
# in /etc with a link beside the programs, every other package the file itself.

if(CPACK_GENERATOR STREQUAL "DEB")
    set(tarvelin_exceptions_component DebianExceptions)
    # The conffile's destination is absolute; DESTDIR puts it into the package's tree.
    set(CPACK_SET_DESTDIR ON)
    set(CPACK_INSTALL_PREFIX /usr)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
else()
    set(tarvelin_exceptions_component ExceptionsFile)
endif()

set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CPACK_TARVELIN_BUILD_DIR};Tarvelin;Runtime;/"
    "${CPACK_TARVELIN_BUILD_DIR};Tarvelin;${tarvelin_exceptions_component};/")
