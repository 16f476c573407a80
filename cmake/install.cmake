# cmake --install: the framework's headers and the service API they include, the host console's
# library and start-up, the simulator and the tools, the data they read, and the CMake package
# (find_package(vireo CONFIG) -> vireo::vireo, vireo_add_overlay, vireo_add_golden_test).
# The host console's own headers stay in this tree: an overlay reaches it only through the
# service API.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VIREO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vireo)
set(VIREO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/vireo)
set(VIREO_CONSOLE_DIR ${VIREO_DATA_DIR}/console)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/libs/libvireo/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set_target_properties(vireo-sim PROPERTIES EXPORT_NAME sim)
set_target_properties(vireo-framecmp PROPERTIES EXPORT_NAME framecmp)
install(TARGETS vireo vireo_platform_api vireo_platform vireo_console vireo_crt stb vireo-sim vireo-framecmp
        EXPORT vireoTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/vireo)
# The menu (the simulator's default program and the loader cycle's), the tools, and the example
# overlays: those the sample card names and those the README runs by name (vireo-hud).
set(programs ovlmenu vireo-mkovl vireo-compose)
foreach(example vireo-demo vireo-gallery vireo-shapes vireo-hud vireo-noop)
  if(TARGET ${example})
    list(APPEND programs ${example})
  endif()
endforeach()
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/new-overlay/vireo-new-overlay DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${VIREO_FONT_EXTENSION} DESTINATION ${VIREO_DATA_DIR}/fonts RENAME vireo-ext.ttf)
install(DIRECTORY ${PROJECT_BINARY_DIR}/sdcard/ DESTINATION ${VIREO_DATA_DIR}/sdcard)
install(DIRECTORY ${PROJECT_BINARY_DIR}/share/vireo/template/ DESTINATION ${VIREO_DATA_DIR}/template)

install(FILES ${PROJECT_SOURCE_DIR}/docs/console.md ${PROJECT_SOURCE_DIR}/docs/web.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT vireoTargets NAMESPACE vireo:: DESTINATION ${VIREO_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vireoConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/cmake/vireoConfig.cmake INSTALL_DESTINATION ${VIREO_CMAKE_DIR}
                              PATH_VARS CMAKE_INSTALL_INCLUDEDIR VIREO_CONSOLE_DIR)
# The libraries are the PC's, for its pointer size; a web build (emscripten, 32-bit) compiles the
# console from the package's sources instead, and takes the package whatever its pointers.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/vireoConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
file(APPEND ${PROJECT_BINARY_DIR}/cmake/vireoConfigVersion.cmake
     "if(NOT EMSCRIPTEN AND NOT \"\${CMAKE_SIZEOF_VOID_P}\" STREQUAL \"${CMAKE_SIZEOF_VOID_P}\")\n"
     "  set(PACKAGE_VERSION \"\${PACKAGE_VERSION} (${CMAKE_SIZEOF_VOID_P}-byte pointers)\")\n"
     "  set(PACKAGE_VERSION_UNSUITABLE TRUE)\n"
     "endif()\n")
install(FILES ${PROJECT_BINARY_DIR}/cmake/vireoConfig.cmake ${PROJECT_BINARY_DIR}/cmake/vireoConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/VireoOverlay.cmake ${PROJECT_SOURCE_DIR}/cmake/golden_check.cmake
              ${PROJECT_SOURCE_DIR}/cmake/VireoWeb.cmake ${PROJECT_SOURCE_DIR}/cmake/VireoConsole.cmake
              ${PROJECT_SOURCE_DIR}/cmake/pack_overlay.cmake ${PROJECT_SOURCE_DIR}/cmake/VireoWebPackage.cmake
              ${PROJECT_SOURCE_DIR}/cmake/web.cmake
        DESTINATION ${VIREO_CMAKE_DIR})
# A web build of a project compiles the host console itself: its sources.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/console ${PROJECT_SOURCE_DIR}/platform/src
                  ${PROJECT_SOURCE_DIR}/platform/web DESTINATION ${VIREO_DATA_DIR}/web/platform)
install(FILES ${PROJECT_SOURCE_DIR}/platform/libnx/stb_truetype.c ${PROJECT_SOURCE_DIR}/platform/libnx/stb_image.c
        DESTINATION ${VIREO_DATA_DIR}/web/platform/libnx)
# vireo_add_web_demo's page, its data tool and the extension font it packs.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/web/page/ DESTINATION ${VIREO_CMAKE_DIR}/web)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/web/make_data.py DESTINATION ${VIREO_CMAKE_DIR}/web)
# The local server with the headers the pages need, for an author's site.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/web/serve.py DESTINATION ${VIREO_DATA_DIR}/web)
install(FILES ${VIREO_FONT_EXTENSION} DESTINATION ${VIREO_CMAKE_DIR}/web RENAME vireo-ext.ttf)
# The console flavour's own files: libnx's platform.hpp, stb's code, the toolchain files
# (devkitA64's, and Debian's cross compiler for a compile-only check with its <sys/lock.h> stand-in).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/libnx/include ${PROJECT_SOURCE_DIR}/platform/libnx/shim
        DESTINATION ${VIREO_CONSOLE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/platform/libnx/stb_truetype.c ${PROJECT_SOURCE_DIR}/platform/libnx/stb_image.c
              ${PROJECT_SOURCE_DIR}/platform/libnx/devkita64.cmake
              ${PROJECT_SOURCE_DIR}/platform/libnx/cross-check.cmake
        DESTINATION ${VIREO_CONSOLE_DIR})
