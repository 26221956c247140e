# zarvek_test(NAME name SOURCES ... LIBS ... [LABELS ...] [ENV k=v ...] [TIMEOUT s])
# A GoogleTest program run by ctest on the offscreen platform.
function(zarvek_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE
    ZARVEK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZARVEK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Tests on the application module share one precompiled header.
  if(ZARVEK_PCH AND TARGET zarvek_test_pch AND "app" IN_LIST T_LIBS)
    target_precompile_headers(${T_NAME} REUSE_FROM zarvek_test_pch)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FORCE_STDERR_LOGGING=1;${T_ENV}")
endfunction()
