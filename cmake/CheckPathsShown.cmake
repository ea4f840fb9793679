# Fails when a path is turned into Windows-1252 text outside a file format.
cmake_minimum_required(VERSION 3.25)
# Run as: cmake -DSOURCE_DIR=<top of the tree> -P CheckPathsShown.cmake
#
# paths::ToStored writes a path into a file's own text, where a letter the
# code page lacks becomes '?'. A path shown to the user goes through
# paths::ForMessage, which spells every name; one kept in a settings file
# through paths::ToSetting, which keeps it exactly. Each use of ToStored
# left is listed here with what it writes.
set(allowed
    # The project file's names of its program, points and cell.
    "shell/ProjectFile.cpp|StoredName"
    # Whether a project's name can be written there at all.
    "shell/ProjectCommands.cpp|paths::FromStored\\(paths::ToStored\\(name\\)\\)"
    # The name a project file ends with, compared with its last line.
    "shell/ProjectCommands.cpp|paths::ToStored\\(project::FileNameOf\\(path\\)\\)"
    # A parameter set's name is program text.
    "operation/ParameterSet.cpp|entry\\.filename")
set(folders platform motion link driver services programs operation cell3d network shell celleditor)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckPathsShown: give -DSOURCE_DIR")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/SourceLines.cmake)

set(violations "")
foreach(folder ${folders})
  source_lines(entries ${folder} "paths::ToStored\\(")
  foreach(entry ${entries})
    source_line_parts("${entry}" rel line)
    set(ok FALSE)
    foreach(allowed_entry ${allowed})
      string(REPLACE "|" ";" parts "${allowed_entry}")
      list(GET parts 0 where)
      list(GET parts 1 pattern)
      if(rel STREQUAL where AND line MATCHES "${pattern}")
        set(ok TRUE)
      endif()
    endforeach()
    if(NOT ok)
      string(STRIP "${line}" line)
      list(APPEND violations "${rel}: ${line}")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n" text)
  message(FATAL_ERROR "Paths turned into Windows-1252 text outside a file format "
                      "(show them with paths::ForMessage):\n${text}")
endif()
message(STATUS "Paths are shown through paths::ForMessage.")
