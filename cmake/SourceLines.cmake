# The source lines the tree's checks read, for scripts run with -P.
#
# source_lines(<out> <folder> <pattern>) sets <out> to the lines of every .h
# and .cpp file below SOURCE_DIR/<folder> that match <pattern>, each as
# "<path below SOURCE_DIR>|<line>"; a folder that is not there gives none.
function(source_lines out folder pattern)
  set(found "")
  if(IS_DIRECTORY ${SOURCE_DIR}/${folder})
    file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(file ${files})
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
      file(STRINGS ${file} lines REGEX "${pattern}")
      foreach(line ${lines})
        # A ';' of the line would split the entry.
        string(REPLACE ";" "\\;" line "${line}")
        list(APPEND found "${rel}|${line}")
      endforeach()
    endforeach()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Splits an entry of source_lines into its path and its line.
macro(source_line_parts entry path_var line_var)
  string(FIND "${entry}" "|" _source_line_bar)
  string(SUBSTRING "${entry}" 0 ${_source_line_bar} ${path_var})
  math(EXPR _source_line_bar "${_source_line_bar} + 1")
  string(SUBSTRING "${entry}" ${_source_line_bar} -1 ${line_var})
endmacro()
