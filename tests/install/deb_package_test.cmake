# Builds the .deb with cpack, checks its control data and contents, unpacks it with dpkg -x into
# a scratch root and runs the programs from there. Run by ctest (install.deb_package_runs) with
# -DBUILD_DIR, -DCPACK, -DAPP_ID and -DVERSION.
string(RANDOM LENGTH 8 _tag)
set(scratch ${BUILD_DIR}/deb-test-${_tag})
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect text what)
  string(FIND "${text}" "${what}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${what}\" in:\n${text}")
  endif()
endfunction()

run(${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${scratch}/out)
file(GLOB debs ${scratch}/out/tessaphon_${VERSION}*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one tessaphon_${VERSION}*.deb, found: ${debs}")
endif()

# Control data: the library dependencies were worked out, not left empty.
run(dpkg-deb --field ${debs} Package Version Depends Section)
expect("${out}" "Package: tessaphon")
expect("${out}" "Version: ${VERSION}")
expect("${out}" "Section: sound")
foreach(dep libc6 libstdc++6 libsndfile1 librtaudio librtmidi libfftw3-single3 fonts-dejavu-core)
  expect("${out}" "${dep}")
endforeach()

run(dpkg-deb --contents ${debs})
foreach(path ./usr/bin/tessaphon ./usr/bin/tessaphon-render
             ./usr/share/applications/${APP_ID}.desktop ./usr/share/metainfo/${APP_ID}.metainfo.xml
             ./usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg
             ./usr/share/icons/hicolor/48x48/apps/${APP_ID}.png ./usr/share/icons/hicolor/256x256/apps/${APP_ID}.png
             ./usr/share/man/man1/tessaphon.1.gz ./usr/share/man/man1/tessaphon-render.1.gz)
  expect("${out}" "${path}")
endforeach()

# The LV2 instrument, when it was built: the bundle sits where hosts look for it.
if(LV2_URI)
  foreach(file tessaphon.so tessaphon_ui.so manifest.ttl tessaphon.ttl presets.ttl)
    expect("${out}" "./usr/lib/lv2/tessaphon.lv2/${file}")
  endforeach()
endif()

# Unpacked into a scratch root, the programs run from there.
set(root ${scratch}/root)
run(dpkg -x ${debs} ${root})
if(LV2_URI)
  run(${CMAKE_COMMAND} -E env LV2_PATH=${root}/usr/lib/lv2:/usr/lib/lv2 lv2info ${LV2_URI})
  expect("${out}" "${root}/usr/lib/lv2/tessaphon.lv2/tessaphon.so")
  expect("${out}" "${root}/usr/lib/lv2/tessaphon.lv2/tessaphon_ui.so")
endif()
run(${root}/usr/bin/tessaphon-render --version)
expect("${out}" "tessaphon-render ${VERSION}")
run(${root}/usr/bin/tessaphon --version)
expect("${out}" "tessaphon ${VERSION}")
run(${root}/usr/bin/tessaphon --help)
expect("${out}" "--list-devices")
run(${root}/usr/bin/tessaphon-render render --notes A4@0+0.2 --seconds 0.5 -o ${scratch}/note.wav)
file(SIZE ${scratch}/note.wav wav_bytes)
# 0.5 s of 32-bit float stereo at 48 kHz is 192000 bytes after the header.
if(wav_bytes LESS 192000)
  message(FATAL_ERROR "the render from the unpacked package wrote only ${wav_bytes} bytes")
endif()

# The manual pages carry the options of --help.
run(gzip -dc ${root}/usr/share/man/man1/tessaphon.1.gz)
expect("${out}" "list\\-devices")
expect("${out}" "settings.json")

file(REMOVE_RECURSE ${scratch})
