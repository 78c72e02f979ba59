# Modules the program loads when a feature is first used (widgets/ProgramModule.h), so that their
# libraries cost nothing at start. They are installed in LIBDIR/marlek-control and found relative
# to the program; the build tree keeps the same layout beside app/.
set(MARLEK_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/marlek-control)
file(RELATIVE_PATH MARLEK_MODULE_RELATIVE_DIR ${CMAKE_INSTALL_FULL_BINDIR}
    ${CMAKE_INSTALL_FULL_LIBDIR}/marlek-control)
cmake_path(SET MARLEK_MODULE_BUILD_DIR NORMALIZE
    "${CMAKE_BINARY_DIR}/app/${MARLEK_MODULE_RELATIVE_DIR}")

# marlek_add_module(NAME <file name without lib and .so> SOURCES <files...> LIBS <targets...>)
# The module exports only its entry functions: the static libraries it carries stay inside it.
function(marlek_add_module)
    cmake_parse_arguments(M "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_library(${M_NAME} MODULE ${M_SOURCES})
    target_link_libraries(${M_NAME} PRIVATE ${M_LIBS})
    target_link_options(${M_NAME} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
    set_target_properties(${M_NAME} PROPERTIES AUTOMOC ON
        LIBRARY_OUTPUT_DIRECTORY ${MARLEK_MODULE_BUILD_DIR})
    install(TARGETS ${M_NAME} LIBRARY DESTINATION ${MARLEK_MODULE_INSTALL_DIR})
endfunction()
