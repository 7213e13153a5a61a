# One static library per source folder, made of every .cpp in it but main.cpp.
function(tarnwick_library name folder)
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    # A folder whose first sources have not landed yet still yields a library to link.
    set(empty "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${empty}" "")
    set(sources "${empty}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# One GoogleTest executable and one CTest test per *_test.cpp of a test folder, labelled with the
# folder's subsystem; files named *_threads_test.cpp also carry the label "threads".
function(tarnwick_tests label folder)
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*_test.cpp")
  foreach(source IN LISTS sources)
    get_filename_component(stem ${source} NAME_WE)
    set(labels ${label})
    if(stem MATCHES "_threads_test$")
      list(APPEND labels threads)
    elseif(TARNWICK_TESTS STREQUAL "threads")
      continue()
    endif()
    set(target test_${label}_${stem})
    add_executable(${target} ${source})
    target_link_libraries(${target} PRIVATE tarnwick_test_link GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      TARNWICK_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
      TARNWICK_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # Each test runs in a working folder of its own, since the program writes Log.txt there.
    set(workdir "${CMAKE_CURRENT_BINARY_DIR}/work/${target}")
    file(MAKE_DIRECTORY "${workdir}")
    add_test(NAME ${label}.${stem} COMMAND ${target} --gtest_brief=1 WORKING_DIRECTORY "${workdir}")
    set_tests_properties(${label}.${stem} PROPERTIES LABELS "${labels}" TIMEOUT 600)
  endforeach()
endfunction()
