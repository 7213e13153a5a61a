# Sources of one system only: *_win.cpp builds only for Windows, *_posix.cpp only on Linux. Tests
# follow the same names (*_win_test.cpp, *_posix_test.cpp).
function(tarnwick_filter_system_sources var)
  set(sources ${${var}})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix(_test|_threads_test)?\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win(_test|_threads_test)?\\.cpp$")
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# One static library per source folder, made of every .cpp in it but the program entries (main.cpp,
# main_win.cpp) and the other system's sources.
function(tarnwick_library name folder)
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/main(_win)?\\.cpp$")
  tarnwick_filter_system_sources(sources)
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

# An INTERFACE target `name` linking the product libraries and the test support in one group, with
# the fakes of the subsystems listed after it (liveries, airports) in place of their real libraries.
function(tarnwick_test_link_group name)
  if(TARGET ${name})
    return()
  endif()
  set(members tarnwick_test_support)
  set(real ${TARNWICK_LIBS})
  foreach(faked IN LISTS ARGN)
    list(APPEND members tarnwick_fake_${faked})
    list(REMOVE_ITEM real tw_${faked})
  endforeach()
  list(APPEND members ${real})
  list(JOIN members "," members_csv)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE "$<LINK_GROUP:RESCAN,${members_csv}>" GTest::gmock
                        ${TARNWICK_EXTERNAL_LIBS})
endfunction()

# Links `target`, built from `source`, with the test support and the product. The source picks the
# subsystems it fakes with a line "// tarnwick-fakes: liveries airports" (or "none"); without one,
# the tests of a subsystem use its real services and fake the other of the two, and every other
# test, benchmark and fuzz target fakes both.
function(tarnwick_link_test target source label)
  set(fakes liveries airports)
  if(label STREQUAL "liveries")
    set(fakes airports)
  elseif(label STREQUAL "airports")
    set(fakes liveries)
  endif()
  file(STRINGS "${source}" marker REGEX "^// tarnwick-fakes:" LIMIT_COUNT 1)
  if(marker)
    string(REGEX REPLACE "^// tarnwick-fakes:[ ]*" "" marker "${marker}")
    string(REGEX REPLACE "[ ,]+" ";" fakes "${marker}")
    list(REMOVE_ITEM fakes none "")
    foreach(faked IN LISTS fakes)
      if(NOT faked MATCHES "^(liveries|airports)$")
        message(FATAL_ERROR "${source}: tarnwick-fakes names '${faked}'; only liveries and airports have fakes")
      endif()
    endforeach()
    list(SORT fakes)
  endif()
  list(JOIN fakes "_" suffix)
  if(suffix STREQUAL "")
    set(suffix none)
  endif()
  tarnwick_test_link_group(tarnwick_test_link_${suffix} ${fakes})
  target_link_libraries(${target} PRIVATE tarnwick_test_link_${suffix})
  tarnwick_test_compat(${target})
endfunction()

# Tests of the Windows build see setenv/unsetenv as on Linux.
function(tarnwick_test_compat target)
  if(WIN32)
    target_compile_options(${target} PRIVATE -include "${PROJECT_SOURCE_DIR}/tests/support/windows_test_compat.h")
  endif()
endfunction()

# One GoogleTest executable and one CTest test per *_test.cpp of a test folder, labelled with the
# folder's subsystem; files named *_threads_test.cpp also carry the label "threads". In the Windows
# build every test also carries "windows" and runs under wine, but those named in
# TARNWICK_LINUX_ONLY_TESTS (<label>.<stem>), which are not built there, and those in
# TARNWICK_WINE_KNOWN_FAILURES, which are built and run by a plain ctest but carry the label
# "wine_known_failure" in place of "windows" until their fault is mended.
function(tarnwick_tests label folder)
  if(TARNWICK_TESTS STREQUAL "none")
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/*_test.cpp")
  tarnwick_filter_system_sources(sources)
  foreach(source IN LISTS sources)
    get_filename_component(stem ${source} NAME_WE)
    set(labels ${label})
    if(WIN32)
      if("${label}.${stem}" IN_LIST TARNWICK_LINUX_ONLY_TESTS)
        continue()
      endif()
      if("${label}.${stem}" IN_LIST TARNWICK_WINE_KNOWN_FAILURES)
        list(APPEND labels wine_known_failure)
      else()
        list(APPEND labels windows)
      endif()
    endif()
    if(stem MATCHES "_threads_test$")
      list(APPEND labels threads)
    elseif(TARNWICK_TESTS STREQUAL "threads")
      continue()
    endif()
    set(target test_${label}_${stem})
    add_executable(${target} ${source})
    tarnwick_link_test(${target} ${source} ${label})
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      TARNWICK_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
      TARNWICK_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # Each test runs in a working folder of its own, since the program writes Log.txt there.
    set(workdir "${CMAKE_CURRENT_BINARY_DIR}/work/${target}")
    file(MAKE_DIRECTORY "${workdir}")
    add_test(NAME ${label}.${stem} COMMAND ${target} --gtest_brief=1 WORKING_DIRECTORY "${workdir}")
    set_tests_properties(${label}.${stem} PROPERTIES LABELS "${labels}" TIMEOUT 600)
    if(TARNWICK_WINE_FIXTURE)
      set_tests_properties(${label}.${stem} PROPERTIES FIXTURES_REQUIRED ${TARNWICK_WINE_FIXTURE})
    endif()
  endforeach()
endfunction()
