# Install layout shared by a plain `cmake --install` and the Debian package:
#   lib/tarvelin/<program>          the programs (installed by their own folders)
#   bin/<program>                   relative links to them
#   share/man/man1/tarvelin-batch.1.gz, tarvelin.1.gz (window program only)
#   share/doc/tarvelin/             copyright (machine-readable), changelog.gz, examples/
#   share/icons/hicolor/...         the program icon, as SVG and PNG (window program only)
#   share/applications, share/metainfo   desktop entry and AppStream data (window program only)
# Everything here belongs to the Runtime component.

set(TARVELIN_DESKTOP_ID de.tarvelin.Tarvelin)
set(TARVELIN_ICON_SIZES 16 32 48 64 128 256)
set(tarvelin_stage ${CMAKE_BINARY_DIR}/install-stage)

set(tarvelin_linked_programs tarvelin-batch)
if(TARVELIN_GUI)
    list(APPEND tarvelin_linked_programs tarvelin)
endif()

# The links are relative, so the installed tree can be moved or unpacked anywhere: the path
# between the two folders below the prefix is the same whatever prefix the install is given.
# Only where the system resolves links for the executable's own path; a copy in bin/ would
# look for the exceptions file in the wrong folder.
if(UNIX)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
        set(tarvelin_bin_to_programs ${CMAKE_INSTALL_PREFIX}/${TARVELIN_INSTALL_PROGRAMDIR})
    else()
        set(tarvelin_bin_to_programs /prefix/${TARVELIN_INSTALL_PROGRAMDIR})
        cmake_path(RELATIVE_PATH tarvelin_bin_to_programs
                   BASE_DIRECTORY /prefix/${CMAKE_INSTALL_BINDIR})
    endif()
    file(MAKE_DIRECTORY ${tarvelin_stage}/bin)
    foreach(program IN LISTS tarvelin_linked_programs)
        file(REMOVE ${tarvelin_stage}/bin/${program})
        file(CREATE_LINK ${tarvelin_bin_to_programs}/${program} ${tarvelin_stage}/bin/${program}
             SYMBOLIC)
        # install(FILES) copies a link as a link.
        install(FILES ${tarvelin_stage}/bin/${program} DESTINATION ${CMAKE_INSTALL_BINDIR}
                COMPONENT Runtime)
    endforeach()
endif()

# Man pages and the changelog are installed compressed, as man-db and Debian expect; -n leaves
# out the name and time stamp, so the same page gives the same bytes. Man pages, changelog and
# AppStream data carry the project's version, filled in here.
find_program(TARVELIN_GZIP gzip)
set(tarvelin_man_pages tarvelin-batch)
if(TARVELIN_GUI)
    list(APPEND tarvelin_man_pages tarvelin)
endif()
set(tarvelin_compressed_outputs)
# tarvelin_compressed(SOURCE NAME DESTINATION): SOURCE installed as NAME.gz into DESTINATION,
# or as NAME itself where there is no gzip.
function(tarvelin_compressed source name destination)
    if(TARVELIN_GZIP)
        set(compressed ${tarvelin_stage}/gz/${name}.gz)
        add_custom_command(OUTPUT ${compressed}
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${tarvelin_stage}/gz/${name}
            COMMAND ${TARVELIN_GZIP} -9nf ${tarvelin_stage}/gz/${name}
            DEPENDS ${source}
            COMMENT "Compressing ${name}" VERBATIM)
        set(tarvelin_compressed_outputs ${tarvelin_compressed_outputs} ${compressed}
            PARENT_SCOPE)
        install(FILES ${compressed} DESTINATION ${destination} COMPONENT Runtime)
    else()
        install(FILES ${source} DESTINATION ${destination} RENAME ${name} COMPONENT Runtime)
    endif()
endfunction()
foreach(page IN LISTS tarvelin_man_pages)
    configure_file(${CMAKE_SOURCE_DIR}/data/${page}.1.in ${CMAKE_BINARY_DIR}/data/${page}.1 @ONLY)
    tarvelin_compressed(${CMAKE_BINARY_DIR}/data/${page}.1 ${page}.1 ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The documentation folder Debian wants for every package, also in a plain install: the
# copyright in Debian's machine-readable form, the changelog, the example account file.
set(TARVELIN_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/tarvelin)
configure_file(${CMAKE_SOURCE_DIR}/data/changelog.in ${CMAKE_BINARY_DIR}/data/changelog @ONLY)
tarvelin_compressed(${CMAKE_BINARY_DIR}/data/changelog changelog ${TARVELIN_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/copyright DESTINATION ${TARVELIN_INSTALL_DOCDIR}
        COMPONENT Runtime)
install(FILES ${CMAKE_SOURCE_DIR}/examples/konten.txt DESTINATION ${TARVELIN_INSTALL_DOCDIR}/examples
        COMPONENT Runtime)
if(tarvelin_compressed_outputs)
    add_custom_target(tarvelin_compressed_docs ALL DEPENDS ${tarvelin_compressed_outputs})
endif()

set(tarvelin_metainfo ${CMAKE_BINARY_DIR}/data/${TARVELIN_DESKTOP_ID}.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/data/${TARVELIN_DESKTOP_ID}.metainfo.xml.in ${tarvelin_metainfo}
               @ONLY)

if(TARVELIN_GUI)
    # The PNGs are rendered from the SVG once and kept in the tree, so the build needs no
    # SVG renderer; cmake/RenderIcons.cmake renders them again after the SVG changed.
    foreach(size IN LISTS TARVELIN_ICON_SIZES)
        install(FILES ${CMAKE_SOURCE_DIR}/data/icons/tarvelin-${size}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
                RENAME tarvelin.png COMPONENT Runtime)
    endforeach()
    install(FILES ${CMAKE_SOURCE_DIR}/data/icons/tarvelin.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT Runtime)
    install(FILES ${CMAKE_SOURCE_DIR}/data/${TARVELIN_DESKTOP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Runtime)
    install(FILES ${tarvelin_metainfo}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT Runtime)
endif()
