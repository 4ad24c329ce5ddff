# Writes which floors each floor's targets link (cmake/Layers.txt names the floors), one
# "FOLDER PUBLIC|PRIVATE FOLDER" a line (and
# "FOLDER BUILT FOLDER" for every floor this build defines, "FOLDER MODULE FOLDER" for a floor
# that builds a loadable module), for tests/layers/check_layers.py to hold against the
# includes. Included at the end of the top-level CMakeLists.txt, once every floor's targets and
# their links are defined.
function(tarvelin_write_layer_links output)
    file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/Layers.txt lines)
    get_property(added DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
    set(text "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "#.*" "" line "${line}")
        string(STRIP "${line}" line)
        if(line STREQUAL "" OR line MATCHES "^outside:")
            continue()
        endif()
        string(REGEX REPLACE "[ \t].*" "" folder "${line}")
        # A floor left out of this build (the window without TARVELIN_GUI) has no line, and
        # the check leaves its links alone.
        if(NOT ${PROJECT_SOURCE_DIR}/${folder} IN_LIST added)
            continue()
        endif()
        string(APPEND text "${folder} BUILT ${folder}\n")
        get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "MODULE_LIBRARY")
                string(APPEND text "${folder} MODULE ${folder}\n")
            endif()
            get_target_property(all ${target} LINK_LIBRARIES)
            get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
            foreach(linked IN LISTS all)
                # Links made from another folder carry CMake's "::@" markers; generator
                # expressions name platform libraries, never a floor.
                if(NOT TARGET "${linked}")
                    continue()
                endif()
                get_target_property(imported ${linked} IMPORTED)
                if(imported)
                    continue()
                endif()
                get_target_property(dir ${linked} SOURCE_DIR)
                file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${dir})
                if(relative STREQUAL "")
                    continue() # the project's own helpers such as tarvelin_warnings
                endif()
                string(REGEX REPLACE "/.*" "" linkedFolder "${relative}")
                # A static library's PRIVATE links reach its interface only as $<LINK_ONLY:...>.
                if(linked IN_LIST interface)
                    string(APPEND text "${folder} PUBLIC ${linkedFolder}\n")
                else()
                    string(APPEND text "${folder} PRIVATE ${linkedFolder}\n")
                endif()
            endforeach()
        endforeach()
    endforeach()
    file(WRITE ${output} "${text}")
endfunction()
