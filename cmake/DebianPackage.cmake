# `cpack` in a build tree makes kel_<version>_<arch>.deb from the install rules. Its Depends are
# the shared libraries that the binary and its modules (the media engine's and the packs' network
# one, in /usr/lib/<multiarch>/kel) link, found by dpkg-shlibdeps, plus the GStreamer plugins
# that playback loads at run time, which no linker sees: playbin and the audio and video
# converters (base), the MP4 demuxer, the MP3 parser and the audio sinks (good), and the H.264,
# AAC and MP3 decoders (libav).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kel)
set(CPACK_PACKAGE_VENDOR "The Kel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "musical story for children")
# Debian's long description: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Kel is an illustrated musical story for children: four video chapters,
the eight songs of its soundtrack and four illustrated pages on the natural
world, biodiversity, the brink and extinction. Links that leave Kel wait
behind a question that only a grown-up can answer, and a full-screen mode
keeps the child inside the story.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KEL_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav")
include(CPack)
