# Renders data/icons/tarvelin-<size>.png from data/icons/tarvelin.svg after the SVG changed:
#   cmake -P cmake/RenderIcons.cmake
# Needs rsvg-convert (Debian package librsvg2-bin). The PNGs are kept in the tree, so the
# build itself never needs it.
set(icons ${CMAKE_CURRENT_LIST_DIR}/../data/icons)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
foreach(size 16 32 48 64 128 256)
    execute_process(COMMAND ${RSVG_CONVERT} --width ${size} --height ${size}
                            --output ${icons}/tarvelin-${size}.png ${icons}/tarvelin.svg
                    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
