# The installed package in a web build (emcmake): the host console and its services compiled
# for this project's WebAssembly from the sources the package holds (share/vireo/web), under the
# names vireo_add_overlay links with. The PC's tools (vireo-mkovl, vireo-compose) are the
# package's own bin folder unless VIREO_HOST_TOOLS names another.
get_filename_component(_vireo_prefix ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
set(VIREO_WEB_ROOT ${_vireo_prefix}/share/vireo/web)
if(NOT VIREO_HOST_TOOLS)
  set(VIREO_HOST_TOOLS ${_vireo_prefix}/bin)
endif()
if(NOT VIREO_FONT_EXTENSION)
  set(VIREO_FONT_EXTENSION ${_vireo_prefix}/share/vireo/fonts/vireo-ext.ttf)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/web.cmake)

set(_vireo_platform ${VIREO_WEB_ROOT}/platform)
file(GLOB _vireo_console_sources ${_vireo_platform}/console/*.cpp)
list(FILTER _vireo_console_sources EXCLUDE REGEX "/(link|png)\\.cpp$")
add_library(vireo_web_console STATIC ${_vireo_console_sources} ${_vireo_platform}/web/link.cpp
            ${_vireo_platform}/web/png.cpp)
target_include_directories(vireo_web_console PUBLIC ${_vireo_platform}/console ${_vireo_prefix}/include)
target_link_libraries(vireo_web_console PUBLIC nlohmann_json::nlohmann_json PRIVATE stb)
target_compile_features(vireo_web_console PUBLIC cxx_std_20)

file(GLOB _vireo_service_sources ${_vireo_platform}/src/*.cpp)
list(FILTER _vireo_service_sources EXCLUDE REGEX "/crt\\.cpp$")
add_library(vireo_web_platform STATIC ${_vireo_service_sources})
target_include_directories(vireo_web_platform PRIVATE ${_vireo_platform}/src PUBLIC ${_vireo_prefix}/include)
target_compile_definitions(vireo_web_platform PRIVATE ${VIREO_WEB_FONT_DEFINITIONS})
target_link_libraries(vireo_web_platform PRIVATE vireo_web_console)

add_library(vireo_web_crt OBJECT ${_vireo_platform}/web/crt.cpp)
target_include_directories(vireo_web_crt PRIVATE ${_vireo_platform}/src)
target_link_libraries(vireo_web_crt PUBLIC vireo_web_platform PRIVATE vireo_web_console)

add_library(vireo_web_framework INTERFACE)
target_include_directories(vireo_web_framework INTERFACE ${_vireo_prefix}/include)
target_link_libraries(vireo_web_framework INTERFACE stb)
target_compile_features(vireo_web_framework INTERFACE cxx_std_20)
target_compile_options(vireo_web_framework INTERFACE -ffp-contract=off -Wno-psabi)

add_library(vireo::vireo ALIAS vireo_web_framework)
add_library(vireo::platform ALIAS vireo_web_platform)
add_library(vireo::crt ALIAS vireo_web_crt)
