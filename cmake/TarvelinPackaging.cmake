# Packages made by CPack. `cpack -G DEB` in the build folder gives tarvelin_<version>_<arch>.deb;
# an archive generator (`cpack -G TGZ`) gives the plain install tree.
#
# Exceptions file: the programs read "ausnahmen.txt" beside their executable, in lib/tarvelin/.
# The plain tree (install, archive) holds the file itself there (component ExceptionsFile).
# The Debian package holds a link there instead, to /etc/tarvelin/ausnahmen.txt, which is
# listed as a conffile: dpkg keeps an administrator's edits over upgrades and reinstalls and
# asks before it replaces them (component DebianExceptions, which a plain install leaves out).
# cmake/TarvelinCPackOptions.cmake picks the components for each generator.

set(TARVELIN_DEBIAN_CONFDIR /etc/tarvelin)
set(tarvelin_debian_stage ${CMAKE_BINARY_DIR}/install-stage/debian)

file(MAKE_DIRECTORY ${tarvelin_debian_stage})
# An absolute link: it leads from /usr to /etc, another top-level folder.
file(REMOVE ${tarvelin_debian_stage}/ausnahmen.txt)
file(CREATE_LINK ${TARVELIN_DEBIAN_CONFDIR}/ausnahmen.txt ${tarvelin_debian_stage}/ausnahmen.txt
     SYMBOLIC)
install(FILES ${tarvelin_debian_stage}/ausnahmen.txt DESTINATION ${TARVELIN_INSTALL_PROGRAMDIR}
        COMPONENT DebianExceptions EXCLUDE_FROM_ALL)
install(FILES ${TARVELIN_DEFAULT_EXCEPTIONS} DESTINATION ${TARVELIN_DEBIAN_CONFDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
        COMPONENT DebianExceptions EXCLUDE_FROM_ALL)
file(WRITE ${tarvelin_debian_stage}/conffiles "${TARVELIN_DEBIAN_CONFDIR}/ausnahmen.txt\n")
# lintian's overrides for the package, each with its reason (Debian-only, like the conffile).
install(FILES ${CMAKE_SOURCE_DIR}/data/lintian-overrides DESTINATION share/lintian/overrides
        RENAME tarvelin COMPONENT DebianExceptions EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarvelin developers")
set(CPACK_PACKAGE_CONTACT "Tarvelin developers <tarvelin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "new passwords for Active Directory accounts, as a script")
# The Debian control file keeps these line breaks.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Tarvelin reads an account file (logon name and LDAP distinguished name"
    "per line), ticks every account except those named in the exceptions file,"
    "generates a pronounceable random password for each ticked account and"
    "writes a script that sets the passwords through ADSI, plus a password list."
    "It comes as a window program (German user interface) and as tarvelin-batch"
    "for scripts.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/TarvelinCPackOptions.cmake)
# Read by TarvelinCPackOptions.cmake, which runs inside cpack.
set(CPACK_TARVELIN_BUILD_DIR ${CMAKE_BINARY_DIR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${tarvelin_debian_stage}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps derives the dependencies from the libraries the programs really link (the
# Qt 6 runtime, libstdc++, libc) with the versions this build needs. Without it (dpkg-dev
# missing) the list is written out for the Qt 6 of Debian 12.
find_program(TARVELIN_DPKG_SHLIBDEPS dpkg-shlibdeps)
# The handout's fonts are found by name at run time, which no library dependency shows.
set(tarvelin_depends "fonts-dejavu-core")
if(TARVELIN_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    list(APPEND tarvelin_depends "libc6 (>= 2.34)" "libstdc++6 (>= 12)" "libcairo2 (>= 1.16)"
         "libpango-1.0-0 (>= 1.50)" "libpangocairo-1.0-0 (>= 1.50)")
    if(TARVELIN_GUI)
        list(APPEND tarvelin_depends "libqt6core6 (>= 6.4)" "libqt6gui6 (>= 6.4)"
             "libqt6widgets6 (>= 6.4)")
    endif()
endif()
list(JOIN tarvelin_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

include(CPack)
