# Installation: both programs, the desktop entry, the icon (SVG plus PNG sizes rendered from
# it at build time), AppStream metainfo and manual pages generated from the programs' --help.
# `cpack -G DEB` builds a Debian package whose dependencies come from dpkg-shlibdeps.
include(GNUInstallDirs)

set(TESSAPHON_APP_ID org.tessaphon.Tessaphon)
set(TESSAPHON_SHARE_BUILD ${PROJECT_BINARY_DIR}/share)

foreach(program tessaphon tessaphon-render)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES data/${TESSAPHON_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(data/${TESSAPHON_APP_ID}.metainfo.xml.in ${TESSAPHON_SHARE_BUILD}/${TESSAPHON_APP_ID}.metainfo.xml @ONLY)
install(FILES ${TESSAPHON_SHARE_BUILD}/${TESSAPHON_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Icons: the drawing is the source; the PNG sizes are rendered from it.
install(FILES data/icons/tessaphon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TESSAPHON_APP_ID}.svg)
find_program(TESSAPHON_RSVG_CONVERT rsvg-convert)
set(_tessaphon_generated)
if(TESSAPHON_RSVG_CONVERT)
  foreach(size 16 22 24 32 48 64 128 256)
    set(_png ${TESSAPHON_SHARE_BUILD}/icons/${size}x${size}/${TESSAPHON_APP_ID}.png)
    add_custom_command(OUTPUT ${_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSAPHON_SHARE_BUILD}/icons/${size}x${size}
      COMMAND ${TESSAPHON_RSVG_CONVERT} -w ${size} -h ${size} -o ${_png} ${PROJECT_SOURCE_DIR}/data/icons/tessaphon.svg
      DEPENDS ${PROJECT_SOURCE_DIR}/data/icons/tessaphon.svg
      COMMENT "Rendering the ${size}x${size} icon" VERBATIM)
    list(APPEND _tessaphon_generated ${_png})
    install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(WARNING "rsvg-convert not found (package librsvg2-bin): only the scalable icon is installed")
endif()

# Manual pages: each program's --help and --version, plus a few hand-written sections.
find_program(TESSAPHON_HELP2MAN help2man)
if(TESSAPHON_HELP2MAN)
  set(_tessaphon_man_names tessaphon "an FM and AM synthesizer for learning and playing"
                           tessaphon-render "render Tessaphon patches offline and work with patch codes")
  while(_tessaphon_man_names)
    list(POP_FRONT _tessaphon_man_names program summary)
    if(NOT TARGET ${program})
      continue()
    endif()
    set(_page ${TESSAPHON_SHARE_BUILD}/man/${program}.1)
    add_custom_command(OUTPUT ${_page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TESSAPHON_SHARE_BUILD}/man
      COMMAND ${TESSAPHON_HELP2MAN} --no-info --section=1 --name=${summary}
              --include=${PROJECT_SOURCE_DIR}/data/man/${program}.h2m --output=${_page} $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${_page}
      DEPENDS ${program} ${PROJECT_SOURCE_DIR}/data/man/${program}.h2m
      COMMENT "Writing the ${program}(1) manual page" VERBATIM)
    list(APPEND _tessaphon_generated ${_page}.gz)
    install(FILES ${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endwhile()
else()
  message(WARNING "help2man not found: no manual pages are built")
endif()
add_custom_target(tessaphon_share ALL DEPENDS ${_tessaphon_generated})

# The Debian package.
set(CPACK_PACKAGE_NAME tessaphon)
set(CPACK_PACKAGE_VENDOR "The Tessaphon developers")
set(CPACK_PACKAGE_CONTACT "The Tessaphon developers <tessaphon@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FM and AM synthesizer for learning and playing")
set(CPACK_PACKAGE_DESCRIPTION "Tessaphon is a desktop synthesizer for learning and playing FM and AM sound:\n\
six operators on an editable routing graph, AM up to ring modulation, filters, LFOs,\n\
arpeggiator, step sequencer, effects, a live spectrum with predicted sidebands,\n\
lessons, presets, patch codes, WAV recording and MIDI input. Includes the\n\
tessaphon-render offline renderer and the Tessaphon LV2 instrument plugin.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not a linked library, so dpkg-shlibdeps cannot see it: the window's text faces.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2, pulseaudio")
set(CPACK_GENERATOR DEB)
include(CPack)
