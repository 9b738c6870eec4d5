# Device I/O: audio output and microphone (RtAudio), MIDI input (RtMidi), WAV recording (libsndfile).
pkg_check_modules(RTAUDIO REQUIRED IMPORTED_TARGET rtaudio)
pkg_check_modules(RTMIDI REQUIRED IMPORTED_TARGET rtmidi)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

file(GLOB_RECURSE TESSAPHON_IO_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/audio_io/*.cpp
  ${PROJECT_SOURCE_DIR}/src/midi_in/*.cpp
  ${PROJECT_SOURCE_DIR}/src/record/*.cpp)
add_library(tessaphon_io STATIC ${TESSAPHON_IO_SOURCES})
target_link_libraries(tessaphon_io PUBLIC tessaphon_core
  PRIVATE PkgConfig::RTAUDIO PkgConfig::RTMIDI PkgConfig::SNDFILE)
# ALSA and JACK directly, only to keep their console messages quiet.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
target_link_libraries(tessaphon_io PRIVATE PkgConfig::ALSA PkgConfig::JACK)
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/audio_io/launch.cpp
  PROPERTIES INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/generated)
