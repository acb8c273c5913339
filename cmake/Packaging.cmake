# A Debian package of the installed program: `cpack -G DEB` in a build folder. Library
# dependencies are computed by dpkg-shlibdeps from the binary, not listed by hand.
set(CPACK_PACKAGE_NAME voxtrel)
set(CPACK_PACKAGE_VENDOR "Voxtrel")
set(CPACK_PACKAGE_CONTACT "Voxtrel <support@voxtrel.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dictate into any application with one shortcut")
set(CPACK_PACKAGE_DESCRIPTION "Tap a global shortcut, speak, tap again: the transcript appears live\nand the finished text is copied and pasted into the application in front.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded or spoken to at run time, not linked: the Qt platform plugins, a sound server and a
# Secret Service.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, gnome-keyring | kwalletmanager | keepassxc")
set(CPACK_STRIP_FILES ON)
include(CPack)
