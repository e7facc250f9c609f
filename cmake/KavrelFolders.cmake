# One static library per source folder, and the guardrail that keeps the folders' includes to
# the dependencies each one declares.
#
#   kavrel_folder(garage DEPENDS platform playerdata shell customize car)
#
# makes kavrel_garage from garage/**/*.cpp (an interface library when the folder has no .cpp);
# with CHECK_ONLY the folder makes its own targets (app/, server/) and only its includes are
# checked.
# A folder may depend only on folders declared before it, so the declared graph cannot have a
# cycle. kavrel_check_folder_includes() then fails the configure, and the kavrel_folder_check
# target fails the build, when a folder includes a folder it did not declare, reaches into
# another folder's private detail/ headers, or declares a folder it never includes (the graph
# would claim a layer that is not there).
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)  # the project's policies when run with cmake -P
endif()
include_guard(GLOBAL)

set_property(GLOBAL PROPERTY KAVREL_FOLDERS "")

# Include edges allowed without a declared dependency, each "from>to", while a cycle they would
# close is being taken apart; each also links `from` to `to`. Keep it empty: an entry is a debt.
set(KAVREL_FOLDER_CYCLE_EXCEPTIONS)

# Top-level folders that hold C++ but are no subsystem: they may include any folder, and no
# folder may include them.
set(KAVREL_UNCHECKED_FOLDERS tests bench fuzz)

function(kavrel_folder name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CHECK_ONLY" "" "DEPENDS")
  get_property(known GLOBAL PROPERTY KAVREL_FOLDERS)
  foreach(dep IN LISTS arg_DEPENDS)
    if(NOT dep IN_LIST known)
      message(FATAL_ERROR "Folder ${name} depends on ${dep}, which is not declared before it. "
                          "Declare folders lowest first; a dependency on a later folder would allow a cycle.")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KAVREL_FOLDERS ${name})
  set_property(GLOBAL PROPERTY KAVREL_FOLDER_DEPENDS_${name} "${arg_DEPENDS}")
  if(arg_CHECK_ONLY)
    return()
  endif()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp)
  set(target kavrel_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    kavrel_warnings(${target})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    set(scope INTERFACE)
  endif()
  foreach(dep IN LISTS arg_DEPENDS)
    target_link_libraries(${target} ${scope} kavrel_${dep})
  endforeach()
endfunction()

# Links the exception edges, once every folder's target exists.
function(kavrel_link_folder_exceptions)
  foreach(edge IN LISTS KAVREL_FOLDER_CYCLE_EXCEPTIONS)
    string(REPLACE ">" ";" pair "${edge}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    if(TARGET kavrel_${from} AND TARGET kavrel_${to})
      target_link_libraries(kavrel_${from} PUBLIC kavrel_${to})
    endif()
  endforeach()
endfunction()

# Writes the declared graph for the build-time check and checks the tree once now.
function(kavrel_folder_guardrail)
  get_property(folders GLOBAL PROPERTY KAVREL_FOLDERS)
  set(graph "")
  foreach(f IN LISTS folders)
    get_property(deps GLOBAL PROPERTY KAVREL_FOLDER_DEPENDS_${f})
    string(APPEND graph "set(KAVREL_FOLDER_DEPENDS_${f} \"${deps}\")\n")
  endforeach()
  set(graph_file ${CMAKE_BINARY_DIR}/kavrel-folders.cmake)
  file(CONFIGURE OUTPUT ${graph_file} CONTENT
"set(KAVREL_FOLDERS \"${folders}\")
set(KAVREL_FOLDER_CYCLE_EXCEPTIONS \"${KAVREL_FOLDER_CYCLE_EXCEPTIONS}\")
set(KAVREL_UNCHECKED_FOLDERS \"${KAVREL_UNCHECKED_FOLDERS}\")
${graph}" @ONLY)

  kavrel_check_folder_includes(${CMAKE_SOURCE_DIR} "${folders}" "${KAVREL_UNCHECKED_FOLDERS}" FATAL_ERROR)

  set(checked_sources "")
  foreach(f IN LISTS folders)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${f}/*.cpp ${CMAKE_SOURCE_DIR}/${f}/*.hpp)
    list(APPEND checked_sources ${s})
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/kavrel-folders.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DGRAPH=${graph_file} -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/KavrelFolders.cmake
    DEPENDS ${checked_sources} ${graph_file} ${CMAKE_SOURCE_DIR}/cmake/KavrelFolders.cmake
    COMMENT "Checking that each folder includes only the folders it declares"
    VERBATIM)
  # Part of every build, alongside the compiling rather than before it.
  add_custom_target(kavrel_folder_check ALL DEPENDS ${stamp})
endfunction()

# `mode` is FATAL_ERROR at configure time and SEND_ERROR in the build-time check (so every
# fault is listed before it stops).
function(kavrel_check_folder_includes source_dir folders unchecked mode)
  set(faults 0)
  # Every top-level folder with C++ in it must be a declared folder or a known unchecked one.
  file(GLOB top LIST_DIRECTORIES true RELATIVE ${source_dir} ${source_dir}/*)
  foreach(dir IN LISTS top)
    if(NOT IS_DIRECTORY ${source_dir}/${dir} OR dir MATCHES "^(\\.|build)" OR dir IN_LIST folders
       OR dir IN_LIST unchecked)
      continue()
    endif()
    file(GLOB_RECURSE cxx ${source_dir}/${dir}/*.cpp ${source_dir}/${dir}/*.hpp)
    if(cxx)
      message(SEND_ERROR "Folder ${dir}/ holds C++ sources but is not declared with kavrel_folder() in CMakeLists.txt")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()

  # Only direct dependencies count: a folder that uses another's dependency declares it too.
  set(known ${folders} ${unchecked})
  foreach(f IN LISTS folders)
    # The graph file's variable in the build-time check, the folder's property at configure.
    set(deps ${KAVREL_FOLDER_DEPENDS_${f}})
    get_property(declared GLOBAL PROPERTY KAVREL_FOLDER_DEPENDS_${f} SET)
    if(declared)
      get_property(deps GLOBAL PROPERTY KAVREL_FOLDER_DEPENDS_${f})
    endif()
    set(allowed ${f} ${deps})
    foreach(edge IN LISTS KAVREL_FOLDER_CYCLE_EXCEPTIONS)
      if(edge MATCHES "^${f}>(.+)$")
        list(APPEND allowed ${CMAKE_MATCH_1})
      endif()
    endforeach()
    set(used "")
    file(GLOB_RECURSE files ${source_dir}/${f}/*.cpp ${source_dir}/${f}/*.hpp)
    foreach(file IN LISTS files)
      file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][A-Za-z_0-9]+/")
      foreach(line IN LISTS lines)
        if(NOT line MATCHES "include[ \t]*[\"<](([A-Za-z_0-9]+)/[^\">]*)")
          continue()
        endif()
        set(path ${CMAKE_MATCH_1})
        set(to ${CMAKE_MATCH_2})
        if(NOT to IN_LIST known)
          continue()  # a library header such as <nlohmann/json.hpp>
        endif()
        list(APPEND used ${to})
        file(RELATIVE_PATH rel ${source_dir} ${file})
        if(NOT to IN_LIST allowed)
          message(SEND_ERROR "${rel} includes \"${path}\", but folder ${f} does not declare ${to}")
          math(EXPR faults "${faults} + 1")
        elseif(NOT to STREQUAL f AND path MATCHES "/detail/")
          message(SEND_ERROR "${rel} includes \"${path}\", a private header of folder ${to}")
          math(EXPR faults "${faults} + 1")
        endif()
      endforeach()
    endforeach()
    foreach(dep IN LISTS deps)
      if(NOT dep IN_LIST used)
        message(SEND_ERROR "Folder ${f} declares ${dep}, but nothing in ${f}/ includes it; "
                           "drop it from the folder's kavrel_folder() line")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
  if(faults GREATER 0)
    message(${mode} "Folder guardrail: ${faults} fault(s); see the lines above.")
  endif()
endfunction()

# Script mode: the build-time check.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED GRAPH)
  include(${GRAPH})
  kavrel_check_folder_includes(${SOURCE_DIR} "${KAVREL_FOLDERS}" "${KAVREL_UNCHECKED_FOLDERS}" FATAL_ERROR)
  file(TOUCH ${STAMP})
endif()
