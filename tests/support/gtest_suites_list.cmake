# Lists the suites and tests of one GoogleTest program (with the file of each test) and writes
# the ctest entries that parcelock_gtest_suites promises. Run after each build of the program.
#   cmake -D program=... -D settings=... -D out=... -P gtest_suites_list.cmake
cmake_minimum_required(VERSION 3.25)
include(${settings})
string(REGEX REPLACE "[.]cmake$" ".json" listing ${out})
execute_process(COMMAND ${program} --gtest_list_tests --gtest_output=json:${listing}
  WORKING_DIRECTORY ${working_directory} TIMEOUT 60
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT EXISTS ${listing})
  message(FATAL_ERROR "${program} did not list its tests (${status}):\n${output}")
endif()

# gtest writes one key to a line: a suite's "name" is indented by 6, a test's by 10 spaces.
file(STRINGS ${listing} lines REGEX "^      \"name\"|^          \"(name|file)\"")
set(suites)
set(suite)
set(test)
foreach(line IN LISTS lines)
  if(line MATCHES "^      \"name\": \"(.*)\",?$")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(shared_${suite})
    set(alone_${suite})
  elseif(line MATCHES "^          \"name\": \"(.*)\",?$")
    set(test ${CMAKE_MATCH_1})
  elseif(line MATCHES "^          \"file\": \"(.*)\",?$")
    string(REPLACE "\\/" "/" file "${CMAKE_MATCH_1}")
    get_filename_component(file "${file}" NAME)
    if(file IN_LIST isolate)
      list(APPEND alone_${suite} ${test})
    else()
      list(APPEND shared_${suite} ${test})
    endif()
  endif()
endforeach()

set(properties "LABELS [==[${labels}]==] TIMEOUT ${timeout}")
if(environment)
  string(APPEND properties " ENVIRONMENT [==[${environment}]==]")
endif()

set(text "# Written by gtest_suites_list.cmake from ${program}\n")
macro(add_entry name filter)
  string(APPEND text
    "add_test([==[${name}]==] [==[${program}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES ${properties}"
    " WORKING_DIRECTORY [==[${working_directory}]==])\n")
endmacro()
foreach(suite IN LISTS suites)
  set(excluded)
  foreach(test IN LISTS alone_${suite})
    add_entry("${prefix}${suite}.${test}" "${suite}.${test}")
    string(APPEND text "set_tests_properties([==[${prefix}${suite}.${test}]==] PROPERTIES"
                       " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
    string(APPEND excluded ":${suite}.${test}")
  endforeach()
  if(shared_${suite})
    if(excluded)
      string(REGEX REPLACE "^:" ":-" excluded "${excluded}")
    endif()
    add_entry("${prefix}${suite}" "${suite}.*${excluded}")
  endif()
endforeach()
file(WRITE ${out} "${text}")
