# Removes the files an install listed in its manifest, and the folders it
# leaves empty, then brings the MIME database and the desktop's caches of
# that prefix up to date (or removes them where nothing is left to index).
#   cmake -DMANIFEST=BUILD/install_manifest.txt -P Uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to remove: ${MANIFEST} is missing (cmake --install writes it)")
endif()
file(STRINGS "${MANIFEST}" files)
set(datadir "")
set(folders "")
foreach(f IN LISTS files)
  # The data folder of the install is where its MIME package went.
  if(f MATCHES "^(.*)/mime/packages/tessellon\\.xml$")
    set(datadir "${CMAKE_MATCH_1}")
  endif()
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    message(STATUS "Removing ${f}")
    file(REMOVE "${f}")
  endif()
  get_filename_component(dir "${f}" DIRECTORY)
  list(APPEND folders "${dir}")
endforeach()
file(REMOVE "${MANIFEST}")

if(datadir)
  set(TESSELLON_CACHES_DATADIR "${datadir}")
  include(${CMAKE_CURRENT_LIST_DIR}/RefreshCaches.cmake)
  # A MIME database or a desktop index with nothing left to index is only
  # what the install made.
  file(GLOB packages "${datadir}/mime/packages/*")
  if(NOT packages AND EXISTS "${datadir}/mime/mime.cache")
    message(STATUS "Removing ${datadir}/mime/")
    file(REMOVE_RECURSE "${datadir}/mime")
  endif()
  file(GLOB entries "${datadir}/applications/*.desktop")
  if(NOT entries)
    file(REMOVE "${datadir}/applications/mimeinfo.cache")
  endif()
endif()

# Folders left empty go, up to the ones every prefix has (every file
# installed is under bin/ or share/, so the walk stops there).
list(REMOVE_DUPLICATES folders)
foreach(dir IN LISTS folders)
  while(IS_DIRECTORY "${dir}" AND NOT dir MATCHES "/(bin|share|man|man[1-9])$")
    file(GLOB left LIST_DIRECTORIES true "${dir}/*" "${dir}/.*")
    if(left)
      break()
    endif()
    message(STATUS "Removing ${dir}/")
    file(REMOVE_RECURSE "${dir}") # empty
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
