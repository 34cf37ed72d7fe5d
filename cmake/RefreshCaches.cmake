# Brings the MIME database and the desktop's caches under a data folder up
# to date, after an install or a removal that went straight into the prefix.
#   cmake -DTESSELLON_CACHES_DATADIR=/usr/local/share -P RefreshCaches.cmake
# Run from an install, it does nothing while DESTDIR stages the files.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(dir "${TESSELLON_CACHES_DATADIR}")
find_program(UPDATE_MIME update-mime-database)
find_program(UPDATE_DESKTOP update-desktop-database)
find_program(UPDATE_ICONS gtk-update-icon-cache)
if(UPDATE_MIME AND IS_DIRECTORY "${dir}/mime/packages")
  execute_process(COMMAND "${UPDATE_MIME}" "${dir}/mime")
endif()
if(UPDATE_DESKTOP AND IS_DIRECTORY "${dir}/applications")
  execute_process(COMMAND "${UPDATE_DESKTOP}" -q "${dir}/applications")
endif()
# Only a theme folder that has a cache already is one its users read through it.
if(UPDATE_ICONS AND EXISTS "${dir}/icons/hicolor/icon-theme.cache")
  execute_process(COMMAND "${UPDATE_ICONS}" -q -t "${dir}/icons/hicolor")
endif()
