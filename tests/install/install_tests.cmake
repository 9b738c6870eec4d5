# What gets installed: the metainfo and desktop entry validate, and the Debian package builds,
# unpacks into a scratch root and runs from there. Label "install".
if(NOT DEFINED TESSAPHON_APP_ID)
  return()
endif()
find_program(TESSAPHON_APPSTREAMCLI appstreamcli)
if(TESSAPHON_APPSTREAMCLI)
  add_test(NAME install.metainfo_validates
    COMMAND ${TESSAPHON_APPSTREAMCLI} validate --no-net --explain ${TESSAPHON_SHARE_BUILD}/${TESSAPHON_APP_ID}.metainfo.xml)
  set_tests_properties(install.metainfo_validates PROPERTIES LABELS install)
endif()
find_program(TESSAPHON_DESKTOP_VALIDATE desktop-file-validate)
if(TESSAPHON_DESKTOP_VALIDATE)
  add_test(NAME install.desktop_entry_validates
    COMMAND ${TESSAPHON_DESKTOP_VALIDATE} ${PROJECT_SOURCE_DIR}/data/${TESSAPHON_APP_ID}.desktop)
  set_tests_properties(install.desktop_entry_validates PROPERTIES LABELS install)
endif()
if(TARGET tessaphon AND TARGET tessaphon-render)
  add_test(NAME install.deb_package_runs
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DCPACK=${CMAKE_CPACK_COMMAND}
            -DAPP_ID=${TESSAPHON_APP_ID} -DVERSION=${PROJECT_VERSION}
            "-DLV2_URI=$<$<TARGET_EXISTS:tessaphon_lv2>:http://tessaphon.org/lv2/tessaphon>"
            -P ${CMAKE_CURRENT_LIST_DIR}/deb_package_test.cmake)
  # Packaging installs the whole build tree; nothing else may build into it meanwhile.
  set_tests_properties(install.deb_package_runs PROPERTIES LABELS install TIMEOUT 300 RUN_SERIAL TRUE)
endif()
