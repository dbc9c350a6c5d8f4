# The Linux backend: any X11 window stands in for iPhone Mirroring.
pkg_check_modules(X11LIBS REQUIRED IMPORTED_TARGET x11 xext xtst xi xrandr xcomposite xdamage xfixes)
pkg_check_modules(OCRLIBS REQUIRED IMPORTED_TARGET tesseract lept)
# Tesseract's own OpenMP threading is limited from our code (omp_* calls).
find_package(OpenMP REQUIRED COMPONENTS CXX)
pkg_check_modules(CODECLIBS REQUIRED IMPORTED_TARGET spng libdeflate libjpeg)
pkg_check_modules(GIOLIBS REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)

file(GLOB X11_SOURCES CONFIGURE_DEPENDS src/platform/x11/*.cpp src/platform/image/*.cpp)
list(FILTER X11_SOURCES EXCLUDE REGEX "_test\\.cpp$")
add_library(tapwright_platform STATIC ${X11_SOURCES})
# The area-averaging resampler scales every screenshot MCP sends: at -O3 the
# compiler vectorises its loops, four to five times faster than at -O2.
set_source_files_properties(src/platform/x11/x11_bitmap.cpp PROPERTIES COMPILE_OPTIONS -O3)
target_include_directories(tapwright_platform PUBLIC src)
target_link_libraries(tapwright_platform PUBLIC
  PkgConfig::X11LIBS PkgConfig::CODECLIBS PkgConfig::GIOLIBS Threads::Threads ${CMAKE_DL_LIBS})
target_link_libraries(tapwright_platform PRIVATE OpenMP::OpenMP_CXX)

# Tesseract and Leptonica are opened on first use, not linked (loading them is
# most of a start otherwise): only their headers are used here, and the
# sonames of the libraries found are what the helper opens.
target_include_directories(tapwright_platform SYSTEM PRIVATE ${OCRLIBS_INCLUDE_DIRS})
# Sets <name>_soname.
function(tapwright_soname name)
  find_library(library_${name} NAMES ${name} HINTS ${OCRLIBS_LIBRARY_DIRS} REQUIRED)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library_${name}} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed OR NOT dump MATCHES "SONAME +([^\n ]+)")
    message(FATAL_ERROR "No soname found in ${library_${name}}")
  endif()
  set(${name}_soname ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
tapwright_soname(tesseract)
tapwright_soname(lept)
set_property(SOURCE src/platform/x11/x11_ocr_libraries.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  TAPWRIGHT_TESSERACT_SONAME="${tesseract_soname}" TAPWRIGHT_LEPTONICA_SONAME="${lept_soname}")
tapwright_warnings(tapwright_platform)

# The stand-in app the tests and the demo run in place of iPhone Mirroring.
if(TAPWRIGHT_INTEGRATION)
  pkg_check_modules(STANDINLIBS REQUIRED IMPORTED_TARGET x11 xft fontconfig)
  file(GLOB STANDIN_SOURCES CONFIGURE_DEPENDS tools/standin/*.cpp)
  add_executable(tapwright-standin ${STANDIN_SOURCES})
  target_link_libraries(tapwright-standin PRIVATE PkgConfig::STANDINLIBS)
  tapwright_warnings(tapwright-standin)
endif()
