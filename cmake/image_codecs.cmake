# Image files for Linux backends: PNG encoding and decoding, and decoding of
# every format text recognition takes, straight to grey.
pkg_check_modules(CODECLIBS REQUIRED IMPORTED_TARGET spng libdeflate libjpeg)
pkg_check_modules(LEPTLIBS REQUIRED IMPORTED_TARGET lept)

# Sets <name>_soname from the library found by pkg-config's <prefix>.
function(tapwright_soname name prefix)
  find_library(library_${name} NAMES ${name} HINTS ${${prefix}_LIBRARY_DIRS} REQUIRED)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library_${name}} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  if(failed OR NOT dump MATCHES "SONAME +([^\n ]+)")
    message(FATAL_ERROR "No soname found in ${library_${name}}")
  endif()
  set(${name}_soname ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

file(GLOB IMAGE_SOURCES CONFIGURE_DEPENDS src/platform/image/*.cpp)
list(FILTER IMAGE_SOURCES EXCLUDE REGEX "_test\\.cpp$")
add_library(tapwright_image STATIC ${IMAGE_SOURCES})
# The area-averaging resampler scales every screenshot MCP sends: at -O3 the
# compiler vectorises all of its column pass.
set_source_files_properties(src/platform/image/bitmap.cpp PROPERTIES COMPILE_OPTIONS -O3)
target_include_directories(tapwright_image PUBLIC src)
target_link_libraries(tapwright_image PUBLIC PkgConfig::CODECLIBS ${CMAKE_DL_LIBS})
# Leptonica (the formats other than PNG and JPEG) is opened on first use, not
# linked: only its header is used here, and the soname of the library found is
# what the helper opens.
target_include_directories(tapwright_image SYSTEM PUBLIC ${LEPTLIBS_INCLUDE_DIRS})
tapwright_soname(lept LEPTLIBS)
set_property(SOURCE src/platform/image/leptonica_library.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  TAPWRIGHT_LEPTONICA_SONAME="${lept_soname}")
tapwright_warnings(tapwright_image)
