# The Debian package (scripts/package: "cpack -G DEB" in an optimised build
# folder of its own). Its Depends are the libraries the programs link, found by
# dpkg-shlibdeps, and the packages they load at run time, listed here.
set(JUKORA_PACKAGE_MAINTAINER "The Jukora developers <packages@jukora.app>" CACHE STRING
  "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jukora)
set(CPACK_PACKAGE_VENDOR "The Jukora developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL ${JUKORA_WEBSITE_URL})
set(CPACK_PACKAGE_CONTACT ${JUKORA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${JUKORA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE "")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "request console for DJs at live events")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/resources/package/description.txt)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the QML modules the
# screens import (and those Qt's controls and dialogs import), the platform
# plugins, SQLite for the stand-in, the embedded interpreter (dlopen) with the
# libcrypto its module uses, the faces the screens draw with, Qt's own texts,
# and for the sign-in tokens libsecret (the keychain library loads it) with a
# Secret Service.
set(JUKORA_RUNTIME_PACKAGES
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel qml6-module-qtqml
  qml6-module-qtqml-models qml6-module-qtquick-shapes qml6-module-qt-labs-platform qml6-module-qtcore
  qml6-module-qtwebengine qml6-module-qtwebchannel
  qt6-qpa-plugins libqt6sql6-sqlite
  libpython3.11 python3 libssl3
  fonts-inter fonts-noto-color-emoji fonts-dejavu-core
  fonts-manrope fonts-sora fonts-bebas-neue fonts-courier-prime fonts-comic-neue
  qt6-translations-l10n
  libsecret-1-0 "gnome-keyring | keepassxc")
list(JOIN JUKORA_RUNTIME_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Opening web pages and mail (xdg-open) and the desktop portal for sharing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, xdg-desktop-portal")
# The copyright file and the changelog (this version's entry) Debian policy asks for.
install(FILES ${PROJECT_SOURCE_DIR}/resources/package/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/jukora)
execute_process(COMMAND date -R -u -d "${JUKORA_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE JUKORA_RELEASE_STAMP OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${PROJECT_BINARY_DIR}/package/changelog
  "jukora (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}.\n\n"
  " -- ${JUKORA_PACKAGE_MAINTAINER}  ${JUKORA_RELEASE_STAMP}\n")
install(CODE "
  execute_process(COMMAND gzip -9 -n -c [[${PROJECT_BINARY_DIR}/package/changelog]]
    OUTPUT_FILE [[${PROJECT_BINARY_DIR}/package/changelog.gz]] COMMAND_ERROR_IS_FATAL ANY)
")
install(FILES ${PROJECT_BINARY_DIR}/package/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/jukora)
include(CPack)
