# The source revision the executables print with --version: `git describe` of the source tree,
# taken at every build (not only at configure), "unknown" outside a git checkout.
#
# kavrel_revision is a one-function library, kavrel::SourceRevision() from "KavrelRevision.hpp";
# its source is rewritten only when the revision changes, so a build without new commits
# compiles nothing for it.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)  # the project's policies when run with cmake -P
endif()
include_guard(GLOBAL)

function(kavrel_write_revision source_dir output)
  set(revision unknown)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} -C ${source_dir} describe --always --dirty --tags
      OUTPUT_VARIABLE described
      OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE failed
      ERROR_QUIET)
    if(NOT failed AND described)
      set(revision ${described})
    endif()
  endif()
  set(text "// Written by cmake/KavrelRevision.cmake at build time.\n#include \"KavrelRevision.hpp\"\n\nconst char* kavrel::SourceRevision() {\n    return \"${revision}\";\n}\n")
  set(old "")
  if(EXISTS ${output})
    file(READ ${output} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${output} "${text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  kavrel_write_revision(${SOURCE_DIR} ${OUTPUT})
  return()
endif()

set(KAVREL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${KAVREL_GENERATED_DIR}/KavrelRevision.hpp CONTENT
"#pragma once
// Written by cmake/KavrelRevision.cmake.
namespace kavrel {
// `git describe` of the source this binary was built from; \"unknown\" outside git.
const char* SourceRevision();
}  // namespace kavrel
")
set(KAVREL_REVISION_SOURCE ${KAVREL_GENERATED_DIR}/KavrelRevision.cpp)
kavrel_write_revision(${CMAKE_SOURCE_DIR} ${KAVREL_REVISION_SOURCE})
add_custom_target(kavrel_revision_update
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${KAVREL_REVISION_SOURCE}
          -P ${CMAKE_CURRENT_LIST_DIR}/KavrelRevision.cmake
  BYPRODUCTS ${KAVREL_REVISION_SOURCE}
  COMMENT "Reading the source revision"
  VERBATIM)
add_library(kavrel_revision STATIC ${KAVREL_REVISION_SOURCE})
target_include_directories(kavrel_revision PUBLIC ${KAVREL_GENERATED_DIR})
add_dependencies(kavrel_revision kavrel_revision_update)
