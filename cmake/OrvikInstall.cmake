# `cmake --install` puts the engine and framework libraries, their headers, the authored content
# and a package config under a prefix; another project then says
#   find_package(Orvik CONFIG REQUIRED)
#   target_link_libraries(game PRIVATE Orvik::orvik Orvik::engine)
# Every library made with orvik_library() is exported (as Orvik::<name>), so whatever one of them
# links must be another orvik_library() or an imported target the config finds again.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# A sanitizer build's libraries need the sanitizer runtimes in whatever links them.
if(ORVIK_SANITIZE)
  target_link_options(engine INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
endif()

get_property(orvik_exported GLOBAL PROPERTY ORVIK_EXPORTED_TARGETS)
install(TARGETS ${orvik_exported} engine orvik EXPORT OrvikTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION include/orvik)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/engine ${CMAKE_SOURCE_DIR}/orvik DESTINATION include/orvik
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orvik/assets)
install(EXPORT OrvikTargets NAMESPACE Orvik:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orvik)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/OrvikRuntimeDeps.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orvik)

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/OrvikConfig.cmake.in
  ${CMAKE_BINARY_DIR}/OrvikConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orvik
  PATH_VARS CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/OrvikConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/OrvikConfig.cmake ${CMAKE_BINARY_DIR}/OrvikConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orvik)
