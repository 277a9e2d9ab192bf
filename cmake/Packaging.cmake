# Installation and the Debian package. Programs go to bin/, the desktop entry, the icon and the
# user guide to share/. An installed program keeps its settings under the user's data folder, because its own
# folder is not writable.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsDeployment.cmake)
  return()
endif()
foreach(program kestrune kestrune-cli kestrune-sandbox)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kestrune.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kestrune.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The user guide, where the window's help page looks for it (bin/../share/doc/kestrune).
install(FILES ${PROJECT_SOURCE_DIR}/docs/使用说明.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrune)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images/guide
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrune/images FILES_MATCHING PATTERN "*.png")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune)
set(CPACK_PACKAGE_VENDOR "Kestrune developers")
set(CPACK_PACKAGE_CONTACT "Kestrune developers <kestrune@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Copies marketplace item listings into import-ready data packages")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei, xdg-utils")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
