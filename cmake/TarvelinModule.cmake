# tarvelin_add_module(NAME SOURCES...): the loadable module libNAME.so of a floor (cmake/Layers.txt
# marks it "module"), loaded at run time through platform/LoadedModule.h and never linked. It
# lands in modules/ beside the programs, the build's bin/modules/ and lib/tarvelin/modules/ when
# installed, since the loader looks for it there, beside the running executable, and nowhere
# else. Only its one
# C entry point is exported; the floors it links stay its own copies, so nothing it holds is
# bound to the program's or another module's symbols.
function(tarvelin_add_module name)
    add_library(${name} MODULE ${ARGN})
    set_target_properties(${name} PROPERTIES
        PREFIX lib
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/modules
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
    # Every symbol resolved when the module is linked, as dlopen(RTLD_NOW) would demand anyway;
    # not for clang's sanitizers, whose runtime only the executable holds.
    if(NOT TARVELIN_FUZZ)
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
    # Once every target of the project is defined, the floors the module links are known. A
    # deferred call reads its arguments when it runs, so the name is written into it now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL tarvelin_position_independent [[${name}]])")
    install(TARGETS ${name} LIBRARY DESTINATION ${TARVELIN_INSTALL_PROGRAMDIR}/modules
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ COMPONENT Runtime)
endfunction()

# A module is a shared object, so the static floors it links, and theirs in turn, are built
# position-independent. Nothing interposes a symbol of a floor, so their code may call and
# inline as directly as an executable's.
function(tarvelin_position_independent target)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(linked IN LISTS links interface)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" linked "${linked}")
        if(NOT TARGET "${linked}")
            continue()
        endif()
        get_target_property(type ${linked} TYPE)
        get_target_property(pic ${linked} POSITION_INDEPENDENT_CODE)
        if(type STREQUAL "STATIC_LIBRARY" AND NOT pic)
            set_target_properties(${linked} PROPERTIES POSITION_INDEPENDENT_CODE ON)
            target_compile_options(${linked} PRIVATE -fno-semantic-interposition)
            tarvelin_position_independent(${linked})
        endif()
    endforeach()
endfunction()
