# The libraries the programs need. Each is found, or the configuration stops
# and names the Debian package to install: a missing library never leaves a
# program out of the build or the package unnoticed. The options that turn
# parts off on purpose (FBG_BUILD_UI, FBG_SUBDIR_FILTER, ...) are the only way
# to build less.

# fbg_require_pkg(<prefix> <pkg-config module> <Debian package> <who needs it>)
# Defines the imported target PkgConfig::<prefix>, visible everywhere.
function(fbg_require_pkg prefix module package who)
  if(TARGET PkgConfig::${prefix})
    return()
  endif()
  find_package(PkgConfig QUIET)
  if(NOT PKG_CONFIG_FOUND)
    message(FATAL_ERROR "${who} needs pkg-config to find ${module}: install pkgconf "
                        "(scripts/install-deps.sh)")
  endif()
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT ${prefix}_FOUND)
    message(FATAL_ERROR "${who} needs ${module}, which pkg-config does not find: install "
                        "${package} (scripts/install-deps.sh)")
  endif()
endfunction()

# fbg_require_zlib(<who needs it>): defines ZLIB::ZLIB.
function(fbg_require_zlib who)
  find_package(ZLIB QUIET)
  if(NOT ZLIB_FOUND)
    message(FATAL_ERROR "${who} needs zlib, which is not found: install zlib1g-dev "
                        "(scripts/install-deps.sh)")
  endif()
endfunction()

# fbg_check_links(): called once every folder was added. A program whose
# folder FBG_SUBDIR_FILTER takes while it leaves out a library the program
# links would fail only at link time; this says so at configuration instead.
function(fbg_check_links)
  set(problems)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${children})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(links ${target} LINK_LIBRARIES)
      get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
      foreach(item IN LISTS links interface)
        if(item MATCHES "^fbg_[a-z0-9_]+$" AND NOT TARGET ${item})
          list(APPEND problems "${target} links ${item}")
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(problems)
    list(REMOVE_DUPLICATES problems)
    list(JOIN problems ", " problems)
    message(FATAL_ERROR "FBG_SUBDIR_FILTER='${FBG_SUBDIR_FILTER}' takes a folder but leaves out "
                        "a library it links (${problems}): widen the filter to take that "
                        "library's folder, or narrow it to leave the folder out")
  endif()
endfunction()
