# Installing and packaging. Only the helper and its README are installed: the
# stand-in app, the tests and the benchmarks are tools of this repository.
include(GNUInstallDirs)
install(TARGETS tapwright-mirroring RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where --help says the README is.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tapwright-mirroring)

set(CPACK_PACKAGE_NAME tapwright-mirroring)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "helper through which an automation agent sees and operates a phone's mirroring window")
set(CPACK_PACKAGE_CONTACT "tapwright-mirroring maintainers <maintainers@users.noreply.c-seed-ad3d1fe5.example>")
set(CPACK_STRIP_FILES ON)
if(APPLE)
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

# Debian: the linked libraries' packages as dpkg-shlibdeps finds them; the
# packages of Tesseract and Leptonica, which the helper opens on first use and
# dpkg-shlibdeps therefore cannot see; and the Latin-script and English models Tesseract loads at
# run time (a data file, which no library dependency brings in).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NOT APPLE)
  set(opened_packages "")
  foreach(name tesseract lept)
    get_filename_component(directory ${library_${name}} DIRECTORY)
    set(soname_file ${directory}/${${name}_soname})
    execute_process(COMMAND dpkg-query -S ${soname_file} OUTPUT_VARIABLE owner ERROR_QUIET
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(owner MATCHES "^([^:]+):")
      list(APPEND opened_packages ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(APPEND opened_packages tesseract-ocr-script-latn tesseract-ocr-eng)
  list(JOIN opened_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "The agent writes one JSON request per line on the helper's standard input and \
reads one JSON reply per line on its standard output: status, launch, screenshot, \
OCR, taps, swipes, typing and keys. On Linux any X11 window of the class \
com.apple.ScreenContinuity stands in for iPhone Mirroring.")

include(CPack)
