# What `cmake --install` puts where; the Debian package (debian/) is made of it.
#
# The programs, tools, libraries and plug-ins keep the side-by-side layout of the build tree in one
# private folder, /usr/lib/quillo, and find each other there through RUNPATH $ORIGIN; /usr/bin holds
# links to the programs. The settings tool deploys the plug-ins that lie beside its own executable,
# and the link resolves to the executable in /usr/lib/quillo, where FILEDROP.dll and ERECHNUNG.dll lie too.

include(GNUInstallDirs)

# A private folder, the same on every architecture (not the multiarch library folder).
set(QUILLO_INSTALL_LIBDIR lib/quillo)
set(QUILLO_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillo)
set(QUILLO_COMMANDS Quillo QuilloControl mailstore reg regsvr)
set(QUILLO_LIBRARIES quillo_component Tickwell quillo_davidstore FILEDROP ERECHNUNG)

# Installing builds only what ships (target quillo_package_contents), not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(quillo_package_contents)

foreach(target IN LISTS QUILLO_COMMANDS QUILLO_LIBRARIES)
  if(NOT TARGET ${target})
    message(STATUS "Package: ${target} is not built, so it is not installed")
    continue()
  endif()
  add_dependencies(quillo_package_contents ${target})
  # Built with the RUNPATH they ship with (all lie side by side in the build tree too): CMake
  # would otherwise make room for editing it at install with empty entries, and an empty entry
  # searches the working directory for libraries.
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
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

# The Debian package installs the units through debhelper instead.
option(QUILLO_INSTALL_SYSTEMD_UNITS "Install the systemd units" ON)
if(QUILLO_INSTALL_SYSTEMD_UNITS)
  install(FILES
      ${CMAKE_SOURCE_DIR}/packaging/systemd/quillo@.service
      ${CMAKE_SOURCE_DIR}/packaging/systemd/quillo-resume@.timer
    DESTINATION lib/systemd/system)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${QUILLO_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${QUILLO_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.png" PATTERN tool EXCLUDE PATTERN man EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/systemd/example.conf DESTINATION ${QUILLO_INSTALL_DOCDIR}/examples)

file(GLOB QUILLO_MAN_PAGES ${CMAKE_SOURCE_DIR}/docs/man/*.[1-8])
foreach(page IN LISTS QUILLO_MAN_PAGES)
  string(REGEX REPLACE ".*\\.([1-8])$" "\\1" section ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
