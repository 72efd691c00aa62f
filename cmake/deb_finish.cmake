# Run by CPack on the staged files before it builds the Debian package:
# what a Debian package carries beyond `make install` - the manual pages
# gzipped, the copyright file, the changelog and lintian's overrides.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(src "${CPACK_QVL_SOURCE_DIR}/packaging")
find_program(GZIP gzip REQUIRED)
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# -9 the smallest, -n without name and time, so the bytes repeat.
file(GLOB_RECURSE pages "${root}/share/man/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND "${GZIP}" -9nf "${page}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()

set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY "${src}/copyright" DESTINATION "${doc}" FILE_PERMISSIONS ${readable})
execute_process(COMMAND "${GZIP}" -9nc "${src}/changelog" OUTPUT_FILE "${doc}/changelog.gz" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip changelog failed")
endif()
file(CHMOD "${doc}/changelog.gz" PERMISSIONS ${readable})

# Lintian's notes on what is so on purpose.
set(overrides "${root}/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(READ "${src}/lintian-overrides" notes)
if(CPACK_QVL_CURSES_LINKED_IN)
  file(READ "${src}/lintian-overrides-curses" curses)
  string(APPEND notes "${curses}")
endif()
file(WRITE "${overrides}/${CPACK_PACKAGE_NAME}" "${notes}")
file(CHMOD "${overrides}/${CPACK_PACKAGE_NAME}" PERMISSIONS ${readable})

# The compiler's version notes (.comment) are of no use in the programs.
find_program(OBJCOPY objcopy)
if(OBJCOPY)
  foreach(program bin/qvl lib/qvel/QVL.EXE lib/qvel/lha)
    if(EXISTS "${root}/${program}")
      execute_process(COMMAND "${OBJCOPY}" --remove-section=.comment "${root}/${program}" RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "objcopy ${program} failed")
      endif()
    endif()
  endforeach()
endif()
