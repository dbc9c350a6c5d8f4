# The Linux backend: any X11 window stands in for iPhone Mirroring. Image
# files and text recognition are not X11's own and live in libraries of their
# own, which another Linux backend would share.
include(cmake/image_codecs.cmake)
include(cmake/tesseract_ocr.cmake)
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xext xtst xi xrandr xcomposite xdamage xfixes)
pkg_check_modules(GIOLIBS REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)

file(GLOB X11_SOURCES CONFIGURE_DEPENDS src/platform/x11/*.cpp)
list(FILTER X11_SOURCES EXCLUDE REGEX "_test\\.cpp$")
add_library(tapwright_platform STATIC ${X11_SOURCES})
target_include_directories(tapwright_platform PUBLIC src)
target_link_libraries(tapwright_platform PUBLIC tapwright_image tapwright_tesseract
  PkgConfig::X11LIBS PkgConfig::GIOLIBS Threads::Threads ${CMAKE_DL_LIBS})
tapwright_warnings(tapwright_platform)

# The stand-in app the tests and the demo run in place of iPhone Mirroring.
if(TAPWRIGHT_INTEGRATION)
  pkg_check_modules(STANDINLIBS REQUIRED IMPORTED_TARGET x11 xft fontconfig)
  file(GLOB STANDIN_SOURCES CONFIGURE_DEPENDS tools/standin/*.cpp)
  add_executable(tapwright-standin ${STANDIN_SOURCES})
  target_link_libraries(tapwright-standin PRIVATE PkgConfig::STANDINLIBS)
  tapwright_warnings(tapwright-standin)
endif()
