# Text recognition for Linux backends: the page cut into stretches of text,
# each read by Tesseract's LSTM engine.
pkg_check_modules(OCRLIBS REQUIRED IMPORTED_TARGET tesseract lept)
# Tesseract's own OpenMP threading is limited from our code (omp_* calls).
find_package(OpenMP REQUIRED COMPONENTS CXX)

file(GLOB TESSERACT_SOURCES CONFIGURE_DEPENDS src/platform/tesseract/*.cpp)
list(FILTER TESSERACT_SOURCES EXCLUDE REGEX "_test\\.cpp$")
add_library(tapwright_tesseract STATIC ${TESSERACT_SOURCES})
target_include_directories(tapwright_tesseract PUBLIC src)
target_link_libraries(tapwright_tesseract PUBLIC tapwright_image Threads::Threads ${CMAKE_DL_LIBS})
# Which characters of a reading are letters or digits.
target_link_libraries(tapwright_tesseract PRIVATE PkgConfig::UTF8PROC)
target_link_libraries(tapwright_tesseract PRIVATE OpenMP::OpenMP_CXX)
# Tesseract is opened on first use, not linked (loading it is most of a start
# otherwise): only its header is used here, and the soname of the library
# found is what the helper opens.
target_include_directories(tapwright_tesseract SYSTEM PRIVATE ${OCRLIBS_INCLUDE_DIRS})
tapwright_soname(tesseract OCRLIBS)
set_property(SOURCE src/platform/tesseract/tesseract_library.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  TAPWRIGHT_TESSERACT_SONAME="${tesseract_soname}")
tapwright_warnings(tapwright_tesseract)
# The Latin-script model (Debian's tesseract-ocr-script-latn), read from where
# the package puts it; the helper reads it when it first recognises text.
find_file(TAPWRIGHT_LATIN_MODEL_FILE Latin.traineddata
  PATHS /usr/share/tesseract-ocr/5/tessdata /usr/share/tesseract-ocr/4.00/tessdata /usr/share/tessdata
  NO_DEFAULT_PATH)
if(NOT TAPWRIGHT_LATIN_MODEL_FILE)
  message(WARNING "Latin.traineddata not found (install tesseract-ocr-script-latn); OCR will report it missing")
  set(TAPWRIGHT_LATIN_MODEL_FILE /usr/share/tesseract-ocr/5/tessdata/Latin.traineddata)
endif()
set_property(SOURCE src/platform/tesseract/tesseract_engine.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  TAPWRIGHT_LATIN_MODEL="${TAPWRIGHT_LATIN_MODEL_FILE}")
