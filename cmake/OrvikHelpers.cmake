# orvik_library(<target> DIR <dir> [DEPS <targets...>] [SYSTEM_INCLUDES <dirs...>])
# One static library per folder; every .cpp in the folder belongs to it. A folder with no
# sources yet becomes an interface library so dependants can already link it.
# Every such library is installed and exported as Orvik::<target> (see OrvikInstall.cmake).
function(orvik_library target)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;SYSTEM_INCLUDES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ORVIK_EXPORTED_TARGETS ${target})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
                                                $<INSTALL_INTERFACE:include/orvik>)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(ARG_SYSTEM_INCLUDES)
      target_include_directories(${target} SYSTEM PUBLIC ${ARG_SYSTEM_INCLUDES})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>
                                                   $<INSTALL_INTERFACE:include/orvik>)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    if(ARG_SYSTEM_INCLUDES)
      target_include_directories(${target} SYSTEM INTERFACE ${ARG_SYSTEM_INCLUDES})
    endif()
  endif()
endfunction()

# orvik_tests(<target> DIR <tests-subdir> [DEPS <targets...>] [GL])
# One GoogleTest program per tree of test sources; each test case becomes a ctest entry. Every
# program gets the headless defaults (tests/support/TestEnvironment.cpp); GL programs also turn
# off leak checking (tests/support/NoLeakCheck.cpp).
function(orvik_tests target)
  cmake_parse_arguments(ARG "GL" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${ARG_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
  if(ARG_GL)
    list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/support/NoLeakCheck.cpp)
  endif()
  add_executable(${target} ${srcs})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120)
endfunction()
