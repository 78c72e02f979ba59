# marlek_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [QT] [OWN_MAIN]
#                 [WRAPPER <script>] [ARGS <arguments...>] [ENVIRONMENT <VAR=value...>]
#                 [LABELS <labels...>] [TIMEOUT <seconds>] [SERIAL])
# marlek_add_test(NAME <name> PROGRAM <test program of another marlek_add_test> [ARGS …] …)
# marlek_add_test(NAME <name> COMMAND <command...> [options as above])
# PROGRAM   runs a test program built by another call again, e.g. with other ARGS.
# COMMAND   a test that is a command (a script, a tool) rather than a program built from SOURCES.
# QT        a Qt Test program under the offscreen platform; it may include the forms' ui_*.h to
#           name the controls it drives. Otherwise a GoogleTest program, with GoogleTest's main
#           unless OWN_MAIN.
# WRAPPER   a script that starts what the test needs (a sound server, a display) and then runs the
#           test program with ARGS; it exits 77 where it cannot, and the test counts as skipped.
# SERIAL    runs alone, never beside another test.
function(marlek_add_test)
    cmake_parse_arguments(T "QT;OWN_MAIN;SERIAL" "NAME;WRAPPER;TIMEOUT;PROGRAM"
        "SOURCES;LIBS;ARGS;ENVIRONMENT;LABELS;COMMAND" ${ARGN})
    set(environment ${T_ENVIRONMENT})
    if(T_COMMAND)
        add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
        set_tests_properties(${T_NAME} PROPERTIES SKIP_RETURN_CODE 77)
        marlek_test_properties()
        return()
    endif()
    set(program ${T_PROGRAM})
    if(NOT program)
        set(program ${T_NAME})
        add_executable(${program} ${T_SOURCES})
        target_link_libraries(${program} PRIVATE ${T_LIBS})
        target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR})
    endif()
    if(T_PROGRAM)
    elseif(T_QT)
        set_target_properties(${program} PROPERTIES
            AUTOMOC ON AUTOUIC ON AUTOUIC_SEARCH_PATHS "${MARLEK_FORM_DIRS}")
        target_link_libraries(${program} PRIVATE Qt6::Test marlek_test_support)
    elseif(T_OWN_MAIN)
        target_link_libraries(${program} PRIVATE GTest::gtest)
    else()
        target_link_libraries(${program} PRIVATE GTest::gtest_main)
    endif()
    if(T_QT)
        list(APPEND environment QT_QPA_PLATFORM=offscreen)
    endif()
    if(T_WRAPPER)
        add_test(NAME ${T_NAME} COMMAND bash ${T_WRAPPER} $<TARGET_FILE:${program}> ${T_ARGS})
        set_tests_properties(${T_NAME} PROPERTIES SKIP_RETURN_CODE 77)
    else()
        add_test(NAME ${T_NAME} COMMAND ${program} ${T_ARGS})
    endif()
    marlek_test_properties()
endfunction()

# The properties every test takes from marlek_add_test's options (a macro: it reads its caller's
# variables).
macro(marlek_test_properties)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
    if(environment)
        set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${environment}")
    endif()
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
    # A test that meets a sound server or a display measures time against a peer process;
    # another test beside it on a 2-core machine can starve either.
    if(T_SERIAL OR T_WRAPPER)
        set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL ON)
    endif()
endmacro()

set(MARLEK_WITH_PULSEAUDIO ${CMAKE_SOURCE_DIR}/tests/with-pulseaudio.sh)
