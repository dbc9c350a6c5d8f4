# The macOS backend: Objective-C++ over AppKit, CoreGraphics, ScreenCaptureKit,
# ImageIO and Vision.
enable_language(OBJCXX)
file(GLOB MACOS_SOURCES CONFIGURE_DEPENDS src/platform/macos/*.mm)
add_library(tapwright_platform STATIC ${MACOS_SOURCES})
target_include_directories(tapwright_platform PUBLIC src)
target_compile_options(tapwright_platform PRIVATE -fobjc-arc)
target_link_libraries(tapwright_platform PUBLIC
  "-framework Foundation" "-framework AppKit" "-framework CoreGraphics"
  "-framework ApplicationServices" "-framework ScreenCaptureKit" "-framework ImageIO"
  "-framework Vision")
tapwright_warnings(tapwright_platform)
