# Third-party libraries, all from Debian packages (see ./run for the package list).
include(OrvikRuntimeDeps)
# The engine's CMake lists name these; they are the stand-in targets above (headers included).
set(BULLET_LIBRARIES OrvikDeps::Bullet)
set(BULLET_INCLUDE_DIRS "")
set(RECAST_LIBRARY OrvikDeps::Recast)
set(DETOUR_LIBRARY OrvikDeps::Detour)
set(RECAST_INCLUDE_DIR "")
if(ORVIK_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ORVIK_BENCH)
  find_package(benchmark REQUIRED)
endif()
