# What `cmake --install` puts where, and the `quillo` Debian package that CPack makes of it.
#
# The programs, tools, libraries and plug-ins keep the side-by-side layout of the build tree in one
# private folder, /usr/lib/quillo, and find each other there through RUNPATH $ORIGIN; /usr/bin holds
# links to the programs. The settings tool deploys the plug-ins that lie beside its own executable,
# and the link resolves to the executable in /usr/lib/quillo, where FILEDROP.dll lies too.

include(GNUInstallDirs)

set(QUILLO_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/quillo)
set(QUILLO_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillo)
set(QUILLO_COMMANDS Quillo QuilloControl mailstore reg regsvr)
set(QUILLO_LIBRARIES quillo_component Tickwell quillo_davidstore FILEDROP)

# Installing builds only what ships (target quillo_package_contents), not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(quillo_package_contents)

foreach(target IN LISTS QUILLO_COMMANDS QUILLO_LIBRARIES)
  if(NOT TARGET ${target})
    message(STATUS "Package: ${target} is not built, so it is not installed")
    continue()
  endif()
  add_dependencies(quillo_package_contents ${target})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target}
    RUNTIME DESTINATION ${QUILLO_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${QUILLO_INSTALL_LIBDIR} NAMELINK_SKIP)
  if(target IN_LIST QUILLO_COMMANDS)
    install(CODE "
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(CREATE_LINK ../${QUILLO_INSTALL_LIBDIR}/${target}
           \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${target}\" SYMBOLIC)")
  endif()
endforeach()

install(FILES
    ${CMAKE_SOURCE_DIR}/packaging/systemd/quillo@.service
    ${CMAKE_SOURCE_DIR}/packaging/systemd/quillo-resume@.timer
  DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${QUILLO_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${QUILLO_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.png" PATTERN tool EXCLUDE PATTERN man EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/systemd/example.conf DESTINATION ${QUILLO_INSTALL_DOCDIR}/examples)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${QUILLO_INSTALL_DOCDIR})

# Debian keeps changelogs and manual pages compressed, without a time stamp in the gzip header.
function(quillo_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  set(packed ${CMAKE_BINARY_DIR}/gzipped/${name}.gz)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gzipped
    COMMAND gzip -9nc ${source} > ${packed}
    DEPENDS ${source} VERBATIM)
  string(MAKE_C_IDENTIFIER ${name} id)
  add_custom_target(quillo_gzip_${id} ALL DEPENDS ${packed})
  add_dependencies(quillo_package_contents quillo_gzip_${id})
  install(FILES ${packed} DESTINATION ${destination})
endfunction()

quillo_install_gzipped(${CMAKE_SOURCE_DIR}/packaging/debian/changelog ${QUILLO_INSTALL_DOCDIR})
file(GLOB QUILLO_MAN_PAGES ${CMAKE_SOURCE_DIR}/docs/man/*.[1-8])
foreach(page IN LISTS QUILLO_MAN_PAGES)
  string(REGEX REPLACE ".*\\.([1-8])$" "\\1" section ${page})
  quillo_install_gzipped(${page} ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillo)
set(CPACK_PACKAGE_VENDOR Ambervale)
set(CPACK_PACKAGE_CONTACT "Ambervale <quillo@ambervale.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unattended processing of incoming mail by plug-ins")
set(CPACK_PACKAGE_DESCRIPTION
    "The scanner Quillo hands every mail of the watched archives of a Maildir++\n\
store to the plug-in named for the archive, logs the outcome into the\n\
archive's folder Log and files the mail into Erledigt (done) or Fehler\n\
(failed). QuilloControl sets an archive's plug-in and target directory;\n\
FILEDROP exports every attachment into the target directory.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_PREFIX}/${QUILLO_INSTALL_LIBDIR})
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "dovecot-imapd, dovecot-lmtpd")
# Qt's own dialog texts (Ja/Nein/Abbrechen) in the user's language; English without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
include(CPack)
