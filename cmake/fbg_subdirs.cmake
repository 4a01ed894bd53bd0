# Adds every subfolder of the current folder that has a CMakeLists.txt, in name
# order, when its name matches FBG_SUBDIR_FILTER (a regular expression; the
# default takes all). A developer working on one area can build just that area
# with e.g. -DFBG_SUBDIR_FILTER="^(core|link)$".
function(fbg_add_children)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(dir ${children})
    get_filename_component(name ${dir} NAME)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt AND name MATCHES "${FBG_SUBDIR_FILTER}"
       AND NOT name STREQUAL "support")
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
