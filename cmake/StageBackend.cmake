# Mirrors the Python backend into the resources folder and stamps it with a content version.
#
#   cmake -DSOURCE_DIR=<project>/backend -DDEST_DIR=<resources>/BackendResources
#         -DPROJECT_VERSION=<x.y.z> -P StageBackend.cmake
#
# Every file under SOURCE_DIR is copied, except Python caches and editor leftovers. Files are
# only rewritten when their content differs, and files that are gone from SOURCE_DIR are removed
# from DEST_DIR, so running this on every build is cheap and leaves an exact mirror.
#
# DEST_DIR/VERSION.txt holds "<PROJECT_VERSION>+<hash>\n". <hash> is the first 12 hex digits of
# the SHA-256 of a `sha256sum`-style listing ("<content sha256>  <relative path>\n" per file,
# sorted by path), so any change to the backend's files gives a new version.
#
# Credential files are refused outright: a copy shipped with the app would give every
# installation the same credentials.

cmake_minimum_required(VERSION 3.25)

foreach(required SOURCE_DIR DEST_DIR PROJECT_VERSION)
  if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
    message(FATAL_ERROR "StageBackend: ${required} is not set.")
  endif()
endforeach()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
get_filename_component(DEST_DIR "${DEST_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "StageBackend: the backend folder ${SOURCE_DIR} does not exist.")
endif()
string(FIND "${DEST_DIR}/" "${SOURCE_DIR}/" dest_in_source)
if(dest_in_source EQUAL 0)
  message(FATAL_ERROR "StageBackend: DEST_DIR (${DEST_DIR}) must not be inside SOURCE_DIR (${SOURCE_DIR}).")
endif()

set(version_file_name "VERSION.txt")
set(forbidden_names "fassino-auth.json" "fassino-secrets.json" "FIRST-RUN-PASSWORD.txt")
# Relative paths matching this are not part of the backend.
set(ignored_regex
  "(^|/)(__pycache__|\\.mypy_cache|\\.pytest_cache|\\.ruff_cache|\\.idea|\\.vscode)/"
  "\\.py[co]$"
  "~$"
  "(^|/)\\.[^/]*\\.sw[a-p]$"
  "(^|/)\\.#[^/]*$"
  "(^|/)#[^/]*#$"
  "(^|/)\\.DS_Store$"
)
list(JOIN ignored_regex "|" ignored_regex)

file(GLOB_RECURSE candidates RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES false "${SOURCE_DIR}/*")
set(files "")
set(forbidden_found "")
foreach(rel IN LISTS candidates)
  if(rel MATCHES "${ignored_regex}" OR rel STREQUAL version_file_name)
    continue()
  endif()
  get_filename_component(name "${rel}" NAME)
  if(name IN_LIST forbidden_names)
    list(APPEND forbidden_found "${rel}")
  endif()
  list(APPEND files "${rel}")
endforeach()

if(forbidden_found)
  list(JOIN forbidden_found "\n  " forbidden_listing)
  message(FATAL_ERROR
    "StageBackend: refusing to bundle credential files from ${SOURCE_DIR}:\n  ${forbidden_listing}\n"
    "A bundled copy would give every installation the same credentials; each installation "
    "must create its own. Delete them from the source tree.")
endif()
list(LENGTH files file_count)
if(file_count EQUAL 0)
  message(FATAL_ERROR "StageBackend: no backend files found in ${SOURCE_DIR}.")
endif()
list(SORT files)

# Copy what changed and build the version listing.
set(listing "")
set(wanted_dirs "")
set(updated 0)
foreach(rel IN LISTS files)
  set(src "${SOURCE_DIR}/${rel}")
  set(dst "${DEST_DIR}/${rel}")
  file(SHA256 "${src}" src_hash)
  string(APPEND listing "${src_hash}  ${rel}\n")

  get_filename_component(dir "${rel}" DIRECTORY)
  while(dir AND NOT dir IN_LIST wanted_dirs)
    list(APPEND wanted_dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()

  if(IS_DIRECTORY "${dst}")
    file(REMOVE_RECURSE "${dst}")
  elseif(EXISTS "${dst}")
    file(SHA256 "${dst}" dst_hash)
    if(dst_hash STREQUAL src_hash)
      continue()
    endif()
  endif()
  get_filename_component(dst_dir "${dst}" DIRECTORY)
  file(MAKE_DIRECTORY "${dst_dir}")
  file(COPY_FILE "${src}" "${dst}" RESULT copy_result)
  if(copy_result)
    message(FATAL_ERROR "StageBackend: cannot copy ${src} to ${dst}: ${copy_result}")
  endif()
  math(EXPR updated "${updated} + 1")
endforeach()

# Remove what is no longer in the source.
set(removed 0)
file(GLOB_RECURSE staged RELATIVE "${DEST_DIR}" LIST_DIRECTORIES true "${DEST_DIR}/*")
list(SORT staged ORDER DESCENDING) # children before their folders
foreach(rel IN LISTS staged)
  if(rel STREQUAL version_file_name OR rel IN_LIST files OR rel IN_LIST wanted_dirs)
    continue()
  endif()
  if(IS_DIRECTORY "${DEST_DIR}/${rel}" AND NOT IS_SYMLINK "${DEST_DIR}/${rel}")
    file(REMOVE_RECURSE "${DEST_DIR}/${rel}")
  elseif(EXISTS "${DEST_DIR}/${rel}" OR IS_SYMLINK "${DEST_DIR}/${rel}")
    file(REMOVE "${DEST_DIR}/${rel}")
    math(EXPR removed "${removed} + 1")
  endif()
endforeach()

string(SHA256 tree_hash "${listing}")
string(SUBSTRING "${tree_hash}" 0 12 tree_hash)
set(version "${PROJECT_VERSION}+${tree_hash}")
set(version_path "${DEST_DIR}/${version_file_name}")
set(old_version "")
if(EXISTS "${version_path}")
  file(READ "${version_path}" old_version)
endif()
if(NOT old_version STREQUAL "${version}\n")
  file(WRITE "${version_path}" "${version}\n")
endif()

if(updated OR removed OR NOT old_version STREQUAL "${version}\n")
  message(STATUS "Backend ${version}: ${file_count} files, ${updated} updated, ${removed} removed")
endif()
