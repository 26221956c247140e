# zarvek_test(NAME name SOURCES ... LIBS ... [LABELS ...] [ENV k=v ...] [TIMEOUT s] [SHARDS n] [COST s])
# A GoogleTest program run by ctest on the offscreen platform.
#
# TIMEOUT is the limit in an optimised build (default 120 s, five times the
# slowest program on a loaded machine); a build whose
# code runs slower (sanitizers, no optimisation) multiplies it by
# ZARVEK_TEST_TIME_FACTOR, so every build's suite has the same margin over
# its own pace.
#
# SHARDS n registers the program as n ctest tests, name.1 .. name.n, each
# running every n-th case (GoogleTest's sharding), so ctest runs a long
# program's cases side by side. Each shard starts its own local server and
# program; the cases share nothing across shards.
#
# COST is the program's time in seconds as last measured in an optimised
# build: ctest starts costly tests first, so a long one never starts last.
if(NOT DEFINED ZARVEK_TEST_TIME_FACTOR)
  if(ZARVEK_SANITIZE)
    # The program suites run about ten times slower under ASan/UBSan.
    set(ZARVEK_TEST_TIME_FACTOR 10)
  elseif(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(ZARVEK_TEST_TIME_FACTOR 3)
  else()
    set(ZARVEK_TEST_TIME_FACTOR 1)
  endif()
endif()

function(zarvek_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;SHARDS;COST" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  # The shared test headers, e.g. "support/handler_lifetimes.h".
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE
    ZARVEK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZARVEK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Tests on the application module share one precompiled header.
  if(ZARVEK_PCH AND TARGET zarvek_test_pch AND "app" IN_LIST T_LIBS)
    target_precompile_headers(${T_NAME} REUSE_FROM zarvek_test_pch)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${ZARVEK_TEST_TIME_FACTOR}")
  set(env "QT_QPA_PLATFORM=offscreen;QT_FORCE_STDERR_LOGGING=1;${T_ENV}")
  if(NOT T_SHARDS OR T_SHARDS LESS 2)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}")
    set(tests ${T_NAME})
  else()
    set(tests "")
    math(EXPR last "${T_SHARDS} - 1")
    foreach(i RANGE ${last})
      math(EXPR n "${i} + 1")
      add_test(NAME ${T_NAME}.${n} COMMAND ${T_NAME})
      set_tests_properties(${T_NAME}.${n} PROPERTIES
        ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i}")
      list(APPEND tests ${T_NAME}.${n})
    endforeach()
  endif()
  foreach(t IN LISTS tests)
    set_tests_properties(${t} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
    if(T_COST)
      set_tests_properties(${t} PROPERTIES COST ${T_COST})
    endif()
  endforeach()
endfunction()
