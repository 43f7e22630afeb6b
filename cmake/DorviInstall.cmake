# What `cmake --install` puts where, and the Debian package made from it by CPack.
#
#   bin/                        dorvi-convert, dorvi-verify, DorviConverter, DorviProtocolHandler,
#                               dorvi-sample
#                               (the sample generator too: it is small, and it is how a
#                               user tries the converter without a dossier of their own)
#   libexec/dorvi/ScanBinder    started by the converter, found relative to bin/, with
#                               its text recognition module ScanBinderRecognition.so
#   share/dorvi/data/           copied into every submission, found relative to bin/
#   share/doc/dorvi/README.md   the user's guide opened by the window's About dialog
#   share/doc/dorvi/DEVELOPING.md  the developer's document it links to
#   share/applications/, share/icons/hicolor/   menu entries and their icons
#   share/man/man1/, share/bash-completion/completions/
#
# The programs look for ScanBinder and data/ beside themselves first, so the build tree
# (build/bin/) and a copied folder keep working; see CompanionPath.

# What run.sh builds: the installed files, without the tests.
add_custom_target(dorvi_programs DEPENDS dorvi-convert dorvi-verify DorviConverter DorviProtocolHandler
                  dorvi-sample ScanBinder dorvi_data dorvi_ui_doc dorvi_man)

install(TARGETS dorvi-convert dorvi-verify DorviConverter DorviProtocolHandler dorvi-sample
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ScanBinder RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/dorvi)
install(TARGETS ScanBinderRecognition LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/dorvi)
install(FILES ${CMAKE_SOURCE_DIR}/data/index.html DESTINATION ${CMAKE_INSTALL_DATADIR}/dorvi/data)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/utils DESTINATION ${CMAKE_INSTALL_DATADIR}/dorvi/data)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/DEVELOPING.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Menu entries. The package installs no handler of dorvi: links: registering one is the
# user's choice, made in the handler's window (its entry carries no MimeType).
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/dorvi-converter.desktop
              ${CMAKE_SOURCE_DIR}/data/desktop/dorvi-protocol-handler-options.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/dorvi-converter.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/dorvi-protocol-handler.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)

# The Debian package: `cpack -G DEB` in the build folder writes dorvi_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME dorvi)
set(CPACK_PACKAGE_VENDOR "DORVI converter project")
set(CPACK_PACKAGE_CONTACT "DORVI converter maintainers <dorvi@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts DORVI V2 dossiers into DORVI.xml (v3) submissions")
set(CPACK_PACKAGE_DESCRIPTION "DorviConverter (a window) and dorvi-convert (the command line) turn an
electronic dossier in the DORVI V2 layout into a DORVI.xml (v3) submission with one
PDF per document and a viewer. dorvi-verify checks a submission as its receiver gets
it. DorviProtocolHandler opens dorvi: links in converted submissions once the user
registers it. dorvi-sample writes sample dossiers.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The shared libraries the programs link are found by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs start or load at run time without linking it: xdg-open (the viewer
# in the browser, attachments with their program, the scheme registration's default
# look-up), Qt's platform plugins for the two windows, and the recognition data that
# the documented defaults read: English (--ocr without languages) and the orientation
# and script data that every recognised page is turned upright with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, qt6-qpa-plugins, tesseract-ocr-eng, tesseract-ocr-osd")
# The viewer of a submission is read in a web browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium | firefox-esr | www-browser")
# Further recognition languages are tesseract-ocr-LANG packages.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tesseract-ocr-deu | tesseract-ocr-fra | tesseract-ocr-all")
set(CPACK_GENERATOR DEB)
include(CPack)
