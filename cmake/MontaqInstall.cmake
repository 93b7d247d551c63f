# What `cmake --install` lays out under the prefix (DESTDIR honoured):
#   bin/montaq                         the program
#   lib/montaq/                        its resource library, the DV output
#                                      module and the effect modules, found
#                                      from the program as ../lib/montaq
#   share/montaq/Presets/              the shipped presets (read-only)
#   share/applications/montaq.desktop  the desktop entry
#   share/mime/packages/montaq.xml     the project and preset file types
#   share/icons/hicolor/<size>/...     the program's and the projects' icons
#   share/man/man1/montaq.1            the manual page
# The program writes nothing into the install tree: the user's files go to
# the user's folders.

set(MONTAQ_INSTALL_LIBDIR lib/montaq)
set(MONTAQ_INSTALL_DATADIR share/montaq)
set(desktop ${PROJECT_SOURCE_DIR}/resources/desktop)

install(TARGETS montaq RUNTIME DESTINATION bin)
install(TARGETS MontaqRes NoxDVOutLib MontaqSound LIBRARY DESTINATION ${MONTAQ_INSTALL_LIBDIR})
get_property(plugins GLOBAL PROPERTY MONTAQ_INSTALLED_PLUGINS)
foreach(entry IN LISTS plugins)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 target)
  list(GET parts 1 folder)
  install(TARGETS ${target} LIBRARY DESTINATION ${MONTAQ_INSTALL_LIBDIR}/${folder})
endforeach()

install(FILES ${MONTAQ_SHIPPED_PRESETS}
  DESTINATION ${MONTAQ_INSTALL_DATADIR}/Presets
  PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
install(FILES ${desktop}/montaq.desktop DESTINATION share/applications)
install(FILES ${desktop}/montaq-mime.xml DESTINATION share/mime/packages RENAME montaq.xml)
install(DIRECTORY ${desktop}/icons/hicolor DESTINATION share/icons)
install(FILES ${desktop}/montaq.1 DESTINATION share/man/man1)
