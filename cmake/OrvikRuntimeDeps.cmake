# The libraries the engine and framework link, all from Debian packages. Included by this
# repository's build and by the installed package's OrvikConfig.cmake, so a project that uses the
# installed Orvik finds them exactly as Orvik's own build does.
include(CMakeFindDependencyMacro)
find_package(PkgConfig REQUIRED)
find_dependency(Threads)
find_dependency(nlohmann_json 3.11)
find_dependency(SQLite3)
# Debian's BulletConfig.cmake is broken; the find module works.
find_dependency(Bullet MODULE)
find_dependency(SDL2 CONFIG)
find_dependency(OpenAL)
if(NOT TARGET PkgConfig::EPOXY)
  pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
endif()
if(NOT TARGET PkgConfig::IMGUI)
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
endif()
if(NOT TARGET PkgConfig::ENET)
  pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
endif()
if(NOT TARGET PkgConfig::STB)
  pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
endif()
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation)
find_library(RECAST_LIBRARY_FILE Recast)
find_library(DETOUR_LIBRARY_FILE Detour)
# The path corridor agents follow lives in Detour's crowd library.
find_library(DETOUR_CROWD_LIBRARY_FILE DetourCrowd)

# Bullet and Recast/Detour come without imported targets; these stand in for them, so the
# exported libraries name a target rather than this machine's file paths.
if(NOT TARGET OrvikDeps::Bullet)
  add_library(OrvikDeps::Bullet INTERFACE IMPORTED)
  set_target_properties(OrvikDeps::Bullet PROPERTIES INTERFACE_LINK_LIBRARIES "${BULLET_LIBRARIES}"
                        INTERFACE_INCLUDE_DIRECTORIES "${BULLET_INCLUDE_DIRS}")
  add_library(OrvikDeps::Recast INTERFACE IMPORTED)
  set_target_properties(OrvikDeps::Recast PROPERTIES INTERFACE_LINK_LIBRARIES "${RECAST_LIBRARY_FILE}"
                        INTERFACE_INCLUDE_DIRECTORIES "${RECAST_INCLUDE_DIR}")
  add_library(OrvikDeps::Detour INTERFACE IMPORTED)
  set_target_properties(OrvikDeps::Detour PROPERTIES INTERFACE_LINK_LIBRARIES "${DETOUR_CROWD_LIBRARY_FILE};${DETOUR_LIBRARY_FILE}"
                        INTERFACE_INCLUDE_DIRECTORIES "${RECAST_INCLUDE_DIR}")
endif()
