# Precompiled headers: the standard library, Qt and GoogleTest headers that most files of a
# target include, parsed once per target instead of once per file.
set(VANTILE_PCH_CORE
    <algorithm> <chrono> <cmath> <cstdint> <functional> <map> <memory> <optional> <string>
    <utility> <vector> <QByteArray> <QObject> <QString>)
set(VANTILE_PCH_WIDGETS ${VANTILE_PCH_CORE}
    <QApplication> <QHBoxLayout> <QLabel> <QPainter> <QPointer> <QPushButton> <QVBoxLayout>
    <QWidget>)
set(VANTILE_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)

# One precompiled header serves every target of its kind (libraries or test programs, with or
# without widgets), which keeps the build's disk use to four of them. Each is made by a small
# target of its own that defines no more than any user of it: the compiler refuses a header made
# with a macro its user lacks, or made as position-independent code for a program.
function(vantile_precompile target)
  cmake_parse_arguments(ARG "WIDGETS;TESTS;NETWORK" "" "" ${ARGN})
  if(NOT VANTILE_PCH)
    return()
  endif()
  set(headers ${VANTILE_PCH_CORE})
  set(kind core)
  set(libraries Qt6::Core)
  if(ARG_WIDGETS)
    set(headers ${VANTILE_PCH_WIDGETS})
    set(kind widgets)
    set(libraries Qt6::Widgets)
  endif()
  if(ARG_TESTS)
    list(APPEND headers ${VANTILE_PCH_TESTS})
    list(APPEND libraries GTest::gtest GTest::gmock)
    if(ARG_WIDGETS)
      list(APPEND headers <QTest>)
      list(APPEND libraries Qt6::Test)
    endif()
    set(kind tests_${kind})
    # QTest reads differently where Qt Network is linked.
    if(ARG_NETWORK)
      list(APPEND libraries Qt6::Network)
      set(kind ${kind}_network)
    endif()
  endif()
  set(owner vantile_pch_${kind})
  if(NOT TARGET ${owner})
    set(source ${PROJECT_BINARY_DIR}/pch/${kind}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
    if(ARG_TESTS)
      add_executable(${owner} EXCLUDE_FROM_ALL ${source})
    else()
      add_library(${owner} STATIC EXCLUDE_FROM_ALL ${source})
    endif()
    target_link_libraries(${owner} PRIVATE ${libraries})
    target_precompile_headers(${owner} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

# Each source folder is one static library, so a half-finished folder never
# blocks building and testing the others.
function(vantile_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;QT;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  # Files of the folder that another target builds.
  foreach(file IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${name}/${file})
  endforeach()
  if(NOT sources)
    return()
  endif()
  set(target vantile_${name})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC Qt6::Core)
  foreach(dep IN LISTS ARG_DEPS)
    if(TARGET ${dep})
      target_link_libraries(${target} PUBLIC ${dep})
    endif()
  endforeach()
  foreach(component IN LISTS ARG_QT)
    target_link_libraries(${target} PUBLIC Qt6::${component})
  endforeach()
  if("Widgets" IN_LIST ARG_QT)
    vantile_precompile(${target} WIDGETS)
  else()
    vantile_precompile(${target})
  endif()
endfunction()

# tests/<folder>/*.cpp become one test program per folder.
function(vantile_tests name)
  cmake_parse_arguments(ARG "WIDGETS;NETWORK" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target tests_${name})
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE vantile_testsupport GTest::gtest GTest::gmock)
  # Widget tests share one main with an off-screen application object; any other folder whose
  # tests need an application object brings its own main.cpp.
  list(FILTER sources INCLUDE REGEX "/main\\.cpp$")
  if(ARG_WIDGETS)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:vantile_widgets_test_main>)
  elseif(NOT sources)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  foreach(dep IN LISTS ARG_DEPS)
    if(TARGET ${dep})
      target_link_libraries(${target} PRIVATE ${dep})
    endif()
  endforeach()
  add_dependencies(${target} vantile vantile_desktop)
  if(ARG_WIDGETS AND ARG_NETWORK)
    target_link_libraries(${target} PRIVATE Qt6::Test)
    vantile_precompile(${target} WIDGETS TESTS NETWORK)
  elseif(ARG_WIDGETS)
    target_link_libraries(${target} PRIVATE Qt6::Test)
    vantile_precompile(${target} WIDGETS TESTS)
  else()
    vantile_precompile(${target} TESTS)
  endif()
  # One CTest test per test suite, listed once the program is linked.
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D OUTPUT=${suites}
            -D PREFIX=${name}: -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/VantileSuites.cmake
    VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include}
    "if(EXISTS [==[${suites}]==])\n"
    "  include([==[${suites}]==])\n"
    "else()\n"
    "  add_test([==[${name}:NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

function(vantile_link target scope)
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep})
      target_link_libraries(${target} ${scope} ${dep})
    endif()
  endforeach()
endfunction()
