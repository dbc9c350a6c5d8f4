# The macOS backend: Objective-C++ (ARC) over AppKit, CoreGraphics,
# ApplicationServices, ScreenCaptureKit, ImageIO and Vision.
#
# The still capture of one window (SCScreenshotManager) and the capture settings
# it uses first shipped with macOS 14, so nothing older can run the helper.
if(CMAKE_OSX_DEPLOYMENT_TARGET AND CMAKE_OSX_DEPLOYMENT_TARGET VERSION_LESS 14.0)
  message(FATAL_ERROR "tapwright-mirroring needs macOS 14 or later "
    "(CMAKE_OSX_DEPLOYMENT_TARGET is ${CMAKE_OSX_DEPLOYMENT_TARGET}).")
endif()

enable_language(OBJCXX)
file(GLOB MACOS_SOURCES CONFIGURE_DEPENDS src/platform/macos/*.mm)
add_library(tapwright_platform STATIC ${MACOS_SOURCES})
set_target_properties(tapwright_platform PROPERTIES
  OBJCXX_STANDARD 20 OBJCXX_STANDARD_REQUIRED ON OBJCXX_EXTENSIONS OFF)
target_include_directories(tapwright_platform PUBLIC src)
# An Apple API newer than the deployment target fails the build unless it is
# guarded by @available, rather than failing at run time on an older system.
target_compile_options(tapwright_platform PRIVATE
  $<$<COMPILE_LANGUAGE:OBJCXX>:-fobjc-arc -Werror=unguarded-availability -Werror=unguarded-availability-new>)
target_link_libraries(tapwright_platform PUBLIC
  "-framework Foundation" "-framework CoreFoundation" "-framework AppKit"
  "-framework CoreGraphics" "-framework ApplicationServices" "-framework ScreenCaptureKit"
  "-framework ImageIO" "-framework Vision")
tapwright_warnings(tapwright_platform)
