# The Windows deployment folder, from which scripts/windows makes the zip and the installer:
# the programs in the top folder beside the DLLs they import, Qt's plugin folders and its
# translations next to them (where Qt looks when there is no qt.conf), the read-me and the user
# guide with its pictures.
foreach(program kestrune kestrune-cli kestrune-sandbox)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION .)
# The user guide beside the programs, where the window's help page looks for it.
install(FILES ${PROJECT_SOURCE_DIR}/docs/使用说明.md DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images/guide DESTINATION images
        FILES_MATCHING PATTERN "*.png")

if(TARGET kestrune)
  # Qt6_DIR is <Qt prefix>/lib/cmake/Qt6.
  cmake_path(GET Qt6_DIR PARENT_PATH qt_prefix)
  cmake_path(GET qt_prefix PARENT_PATH qt_prefix)
  cmake_path(GET qt_prefix PARENT_PATH qt_prefix)
  install(FILES ${qt_prefix}/plugins/platforms/qwindows.dll DESTINATION platforms)
  install(FILES ${qt_prefix}/plugins/styles/qwindowsvistastyle.dll DESTINATION styles)
  # PNG is built into QtGui; list here any other picture format the window comes to read.
  # The package viewer shows the pictures of a package, which are JPEG and GIF as well.
  set(KESTRUNE_QT_IMAGEFORMATS "qjpeg;qgif" CACHE STRING "Qt picture-format plugins to ship (qjpeg;qgif ...)")
  foreach(format IN LISTS KESTRUNE_QT_IMAGEFORMATS)
    install(FILES ${qt_prefix}/plugins/imageformats/${format}.dll DESTINATION imageformats)
  endforeach()
  # The cross build has no translations of its own; the host's are the same files.
  find_file(KESTRUNE_QTBASE_ZH_CN qtbase_zh_CN.qm PATHS /usr/share/qt6/translations
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  install(FILES ${KESTRUNE_QTBASE_ZH_CN} DESTINATION translations)
  set(dll_folders ${qt_prefix}/bin)
endif()

# The compiler's runtime: libstdc++ and libgcc beside libgcc.a, winpthreads in the target's lib/.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
cmake_path(GET libgcc PARENT_PATH gcc_folder)
list(APPEND dll_folders ${gcc_folder} /usr/x86_64-w64-mingw32/lib)

# The licence texts of what is built in: Debian's copyright file of each source package.
set(licensed zlib openssl pcre2 curl cpp-httplib)
if(TARGET kestrune)
  list(APPEND licensed libxlsxwriter qt6-base)
  install(FILES /usr/share/common-licenses/LGPL-3 /usr/share/common-licenses/GPL-3
          DESTINATION licences)
endif()
foreach(package IN LISTS licensed)
  file(GLOB copyright ${KESTRUNE_WINDOWS_PREFIX}/../src/${package}/*/debian/copyright)
  if(copyright)
    install(FILES ${copyright} DESTINATION licences RENAME ${package}.txt)
  endif()
endforeach()
foreach(package mingw-w64-x86-64-dev gcc-mingw-w64-x86-64-posix-runtime)
  install(FILES /usr/share/doc/${package}/copyright DESTINATION licences RENAME ${package}.txt)
endforeach()

install(CODE "set(KESTRUNE_OBJDUMP \"${CMAKE_OBJDUMP}\")
set(KESTRUNE_STRIP \"${CMAKE_STRIP}\")
set(KESTRUNE_DLL_FOLDERS \"${dll_folders}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/WindowsRuntime.cmake)
