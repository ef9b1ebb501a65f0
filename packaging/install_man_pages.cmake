# Run by cmake --install (and so by cpack): configures the manual pages of docs/man with the
# version, the release date and LUMITRA_DOC_DIR, the full path of the installed documents
# under the prefix of this install, compresses them as Debian keeps them (no name, no time
# stamp) and installs them into the manual's section 1. packaging/CMakeLists.txt sets
#   LUMITRA_MAN_SOURCE_DIR   the folder of the .1.in files
#   LUMITRA_MAN_WORK_DIR     a folder of the build for the configured pages
#   LUMITRA_INSTALL_DOCDIR, LUMITRA_INSTALL_MANDIR   the documents' and the manual's folders,
#                            relative to the prefix or absolute
#   PROJECT_VERSION, LUMITRA_RELEASE_DATE
foreach(dir DOCDIR MANDIR)
  if(IS_ABSOLUTE "${LUMITRA_INSTALL_${dir}}")
    set(full_${dir} "${LUMITRA_INSTALL_${dir}}")
  else()
    set(full_${dir} "${CMAKE_INSTALL_PREFIX}/${LUMITRA_INSTALL_${dir}}")
  endif()
endforeach()
# In a manual page a hyphen is written \- so that the path prints, and copies, as typed.
string(REPLACE "-" "\\-" LUMITRA_DOC_DIR "${full_DOCDIR}")

# One folder per destination, so that installs running side by side (the tests') keep apart.
string(SHA1 destination "$ENV{DESTDIR}${full_MANDIR}")
set(work "${LUMITRA_MAN_WORK_DIR}/${destination}")
set(pages)
foreach(page lumitra lumitra-chart LumitraDemo)
  configure_file("${LUMITRA_MAN_SOURCE_DIR}/${page}.1.in" "${work}/${page}.1" @ONLY)
  execute_process(COMMAND gzip -9nc "${work}/${page}.1" OUTPUT_FILE "${work}/${page}.1.gz"
                  COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND pages "${work}/${page}.1.gz")
endforeach()
file(INSTALL DESTINATION "${full_MANDIR}/man1" TYPE FILE FILES ${pages})
