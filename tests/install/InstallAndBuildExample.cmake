# Installs this build into a fresh prefix, then configures, builds and runs examples/minimal-game
# against it as another project would: find_package(Orvik CONFIG REQUIRED) and nothing of this tree.
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... [-DTOOLCHAIN=... -DEMULATOR=...]
#       -P InstallAndBuildExample.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f lib/cmake/Orvik/OrvikConfig.cmake lib/cmake/Orvik/OrvikConfigVersion.cmake
          include/orvik/engine/core/Core.h include/orvik/orvik/vehicle/Orvik_CarControllerV4.h
          share/orvik/assets/scenes/test-track.json)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "the install lacks ${f}")
  endif()
endforeach()

# A cross build's example is cross-built the same way and run through the same emulator.
set(cross "")
if(TOOLCHAIN)
  set(cross -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run("configure the example" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/minimal-game -B ${WORK_DIR}/game
    -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix} ${cross})
run("build the example" ${CMAKE_COMMAND} --build ${WORK_DIR}/game)
# The example must find the installed content, not this tree's.
set(ENV{ORVIK_ASSETS} "")
run("run the example" ${EMULATOR} ${WORK_DIR}/game/minimal-game)
message("${last_output}")
if(NOT last_output MATCHES "top speed [0-9.]+ km/h after 10 s")
  message(FATAL_ERROR "the example did not report its drive")
endif()
