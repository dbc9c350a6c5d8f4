# The Linux backend: any X11 window stands in for iPhone Mirroring.
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xext xtst xrandr xcomposite xdamage xfixes)
pkg_check_modules(OCRLIBS REQUIRED IMPORTED_TARGET tesseract lept)
# Tesseract's own OpenMP threading is limited from our code (omp_* calls).
find_package(OpenMP REQUIRED COMPONENTS CXX)
pkg_check_modules(CODECLIBS REQUIRED IMPORTED_TARGET spng libdeflate libjpeg)
pkg_check_modules(GIOLIBS REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)

file(GLOB X11_SOURCES CONFIGURE_DEPENDS src/platform/x11/*.cpp)
list(FILTER X11_SOURCES EXCLUDE REGEX "_test\\.cpp$")
add_library(tapwright_platform STATIC ${X11_SOURCES})
target_include_directories(tapwright_platform PUBLIC src)
target_link_libraries(tapwright_platform PUBLIC
  PkgConfig::X11LIBS PkgConfig::OCRLIBS PkgConfig::CODECLIBS PkgConfig::GIOLIBS Threads::Threads)
target_link_libraries(tapwright_platform PRIVATE OpenMP::OpenMP_CXX)
tapwright_warnings(tapwright_platform)

# The stand-in app the tests and the demo run in place of iPhone Mirroring.
if(TAPWRIGHT_INTEGRATION)
  pkg_check_modules(STANDINLIBS REQUIRED IMPORTED_TARGET x11 xft fontconfig)
  file(GLOB STANDIN_SOURCES CONFIGURE_DEPENDS tools/standin/*.cpp)
  add_executable(tapwright-standin ${STANDIN_SOURCES})
  target_link_libraries(tapwright-standin PRIVATE PkgConfig::STANDINLIBS)
  tapwright_warnings(tapwright-standin)
endif()
