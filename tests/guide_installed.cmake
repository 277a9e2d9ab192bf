# Installs the build into PREFIX and checks that GUIDE_FOLDER there holds the user guide of DOCS
# and every picture of DOCS/images/guide, byte for byte.
#   cmake -DBUILD=... -DPREFIX=... -DGUIDE_FOLDER=... -DDOCS=... -P guide_installed.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} failed: ${status}")
endif()
file(GLOB pictures ${DOCS}/images/guide/*.png)
if(NOT pictures)
  message(FATAL_ERROR "no pictures in ${DOCS}/images/guide")
endif()
set(expected ${DOCS}/使用说明.md ${pictures})
foreach(source IN LISTS expected)
  file(RELATIVE_PATH relative ${DOCS} ${source})
  set(installed ${PREFIX}/${GUIDE_FOLDER}/${relative})
  if(NOT EXISTS ${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${source} ${installed}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${installed} differs from ${source}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
