# The folder guardrail (cmake/KavrelFolders.cmake) against small made-up trees: the faults it
# must stop and the trees it must let through.
#   cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -P tests/FolderGuardrailTest.cmake
cmake_minimum_required(VERSION 3.25)

set(module ${SOURCE_DIR}/cmake/KavrelFolders.cmake)

# Writes `files` ("a/x.cpp:b/y.hpp" is a/x.cpp including b/y.hpp; "b/y.hpp" includes nothing),
# runs the build-time check on them and compares the outcome with `expect`: "ok", or a text
# the error must contain.
function(check_case name files expect)
  set(root ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${root})
  foreach(entry IN LISTS files)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 file)
    list(LENGTH parts n)
    set(text "// ${name}\n")
    if(n GREATER 1)
      list(GET parts 1 included)
      string(APPEND text "#include \"${included}\"\n")
    endif()
    file(WRITE ${root}/${file} "${text}")
  endforeach()
  # a and b are folders, b declared above a; the exception lets c include a for now.
  file(WRITE ${root}/graph.cmake
"set(KAVREL_FOLDERS \"b;a;c\")
set(KAVREL_FOLDER_CYCLE_EXCEPTIONS \"c>a\")
set(KAVREL_UNCHECKED_FOLDERS \"tests\")
set(KAVREL_FOLDER_DEPENDS_b \"\")
set(KAVREL_FOLDER_DEPENDS_a \"b\")
set(KAVREL_FOLDER_DEPENDS_c \"\")
")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -DGRAPH=${root}/graph.cmake -DSTAMP=${root}/stamp -P ${module}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n\t]+" " " said "${out}${err}")
  if(expect STREQUAL "ok")
    if(NOT rc EQUAL 0)
      message(SEND_ERROR "${name}: expected the check to pass, it failed: ${said}")
    endif()
  elseif(rc EQUAL 0)
    message(SEND_ERROR "${name}: expected the check to fail with '${expect}', it passed")
  else()
    string(FIND "${said}" "${expect}" at)
    if(at EQUAL -1)
      message(SEND_ERROR "${name}: expected '${expect}' in: ${said}")
    endif()
  endif()
endfunction()

check_case(clean "a/x.cpp:b/y.hpp;b/y.hpp;a/z.hpp:a/x.hpp;a/j.cpp:nlohmann/json.hpp;tests/t.cpp:a/x.hpp" ok)
check_case(exception_edge "c/x.cpp:a/y.hpp;a/y.hpp:b/y.hpp;b/y.hpp" ok)
check_case(undeclared_edge "b/y.cpp:a/x.hpp;a/x.hpp" "b/y.cpp includes \"a/x.hpp\", but folder b does not declare a")
check_case(private_header "a/x.cpp:b/detail/p.hpp;b/detail/p.hpp" "a/x.cpp includes \"b/detail/p.hpp\", a private header of folder b")
check_case(test_folder "a/x.cpp:tests/support/t.hpp" "folder a does not declare tests")
check_case(unknown_folder "d/x.cpp:b/y.hpp" "Folder d/ holds C++ sources but is not declared")
# A declared dependency that nothing includes; a library header or a folder's own headers do
# not count as using it.
check_case(unused_dependency "a/x.cpp:a/y.hpp;a/y.hpp:nlohmann/json.hpp;b/y.hpp"
           "Folder a declares b, but nothing in a/ includes it")

# A folder that names one declared after it could close a cycle: configuring stops.
set(project ${WORK_DIR}/declare_order)
file(REMOVE_RECURSE ${project})
file(WRITE ${project}/CMakeLists.txt
"cmake_minimum_required(VERSION 3.25)
project(order NONE)
include(${module})
kavrel_folder(a DEPENDS b)
kavrel_folder(b)
")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n\t]+" " " said "${out}${err}")
string(FIND "${said}" "Folder a depends on b, which is not declared before it" at)
if(rc EQUAL 0 OR at EQUAL -1)
  message(SEND_ERROR "declare_order: expected the configure to stop on a later dependency: ${said}")
endif()

# The configure-time check reads the declarations themselves: an unused one stops it too.
set(project ${WORK_DIR}/unused_at_configure)
file(REMOVE_RECURSE ${project})
file(WRITE ${project}/b/y.hpp "// b\n")
file(WRITE ${project}/a/x.hpp "// a includes nothing\n")
file(WRITE ${project}/CMakeLists.txt
"cmake_minimum_required(VERSION 3.25)
project(unused NONE)
include(${module})
kavrel_folder(b)
kavrel_folder(a DEPENDS b)
kavrel_folder_guardrail()
")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n\t]+" " " said "${out}${err}")
string(FIND "${said}" "Folder a declares b, but nothing in a/ includes it" at)
if(rc EQUAL 0 OR at EQUAL -1)
  message(SEND_ERROR "unused_at_configure: expected the configure to stop on an unused dependency: ${said}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
