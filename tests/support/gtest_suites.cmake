# One ctest entry per GoogleTest suite: the suite's tests share one process, and so the keys,
# certificates and windows that the suite sets up once. A test defined in one of the ISOLATE
# files (signals, kills, forks, other users, changes of the environment, umask or working
# folder) keeps a process of its own. The suites are listed after each build of the program.
#
#   parcelock_gtest_suites(target PREFIX name. [LABELS ...] [ENVIRONMENT ...] [TIMEOUT s]
#                          [ISOLATE file.cpp ...])
#
# ctest names: PREFIX Suite (a suite's shared tests) and PREFIX Suite.Test (an isolated one);
# every entry carries the LABELS; the failing test is named in gtest's output.
set(PARCELOCK_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gtest_suites_list.cmake)

function(parcelock_gtest_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;TIMEOUT" "LABELS;ENVIRONMENT;ISOLATE")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 900)
  endif()
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  # What the listing needs besides the program, fixed at configure time.
  file(WRITE ${base}_suites_settings.cmake
    "set(prefix [==[${arg_PREFIX}]==])\n"
    "set(labels [==[${arg_LABELS}]==])\n"
    "set(environment [==[${arg_ENVIRONMENT}]==])\n"
    "set(timeout ${arg_TIMEOUT})\n"
    "set(isolate [==[${arg_ISOLATE}]==])\n"
    "set(working_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D program=$<TARGET_FILE:${target}>
            -D settings=${base}_suites_settings.cmake -D out=${base}_suites.cmake
            -P ${PARCELOCK_GTEST_SUITES_SCRIPT}
    BYPRODUCTS ${base}_suites.cmake
    VERBATIM)
  file(WRITE ${base}_suites_include.cmake
    "if(EXISTS [==[${base}_suites.cmake]==])\n"
    "  include([==[${base}_suites.cmake]==])\n"
    "else()\n"
    "  add_test([==[${arg_PREFIX}NOT_BUILT]==] [==[${arg_PREFIX}NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_suites_include.cmake)
endfunction()
