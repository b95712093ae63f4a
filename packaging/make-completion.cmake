# Writes the bash completion of zelmara-cli from what `zelmara-cli --help` lists, so that the
# completion offers exactly the tool's options and formats.
#   cmake -DCLI=<zelmara-cli> -DTEMPLATE=<zelmara-cli.bash.in> -DOUTPUT=<file> -P make-completion.cmake
#
# What follows an option comes from the name of its value in the help: OUTPUT a file of a format
# written, OUTDIR a folder, EXT a format written, a one-letter name (N, S, Q), one that begins
# with WIDTH or a list of one-letter names (X,Y,W,H) numbers, which have nothing to complete; words joined by | (sample|mean) are the
# values themselves; NAME.ext a file with that extension; any other name is taken for a file.
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed: ${status}")
endif()

# One list item per line; brackets and semicolons would upset CMake's lists.
string(REPLACE ";" "," help "${help}")
string(REPLACE "[" "(" help "${help}")
string(REPLACE "]" ")" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(options "")
set(formats_read "")
set(formats_written "")
set(list_name "")
foreach(kind OUTPUT OUTDIR EXT NUMBER FILE)
  set(by_${kind} "")
endforeach()
# Cases of options whose values are listed or whose files have one extension.
set(own_cases "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Formats read:(.*)$")
    set(list_name formats_read)
    set(line "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Formats written:(.*)$")
    set(list_name formats_written)
    set(line "${CMAKE_MATCH_1}")
  elseif(NOT line MATCHES "^ ")
    set(list_name "")
  endif()
  if(list_name)
    string(REGEX MATCHALL "[a-z0-9]+" words "${line}")
    list(APPEND ${list_name} ${words})
    continue()
  endif()

  # "  -o,--output OUTPUT   text", "  --edges   text", "  --color sample|mean   text"
  if(line MATCHES "^  (-[^ ]+)( ([A-Z][^ ]*|[a-z0-9]+(\\|[a-z0-9]+)+))?( |$)")
    string(REPLACE "," ";" names "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_3}")
    list(APPEND options ${names})
    if(value STREQUAL "")
      continue()
    elseif(value MATCHES "\\|")
      string(REPLACE "|" " " words "${value}")
      list(JOIN names " | " pattern)
      string(APPEND own_cases "        ${pattern})\n"
             "            COMPREPLY=($(compgen -W '${words}' -- \"$cur\"))\n"
             "            return\n            ;;\n")
      continue()
    elseif(value MATCHES "^[A-Z]+\\.([a-z0-9]+)$")
      list(JOIN names " | " pattern)
      string(APPEND own_cases "        ${pattern})\n            _filedir '${CMAKE_MATCH_1}'\n"
             "            return\n            ;;\n")
      continue()
    elseif(value MATCHES "^(OUTPUT|OUTDIR|EXT)$")
      set(kind ${value})
    elseif(value MATCHES "^([A-Z]|WIDTH.*|[A-Z](,[A-Z])+)$")
      set(kind NUMBER)
    else()
      set(kind FILE)
    endif()
    list(APPEND by_${kind} ${names})
  endif()
endforeach()

foreach(found options formats_read formats_written by_EXT)
  if(NOT ${found})
    message(FATAL_ERROR "${CLI} --help lists no ${found}: its layout has changed")
  endif()
endforeach()

list(REMOVE_DUPLICATES formats_read)
list(REMOVE_DUPLICATES formats_written)
list(JOIN options " " ZEL_OPTIONS)
list(JOIN formats_read "|" ZEL_FORMATS_READ)
list(JOIN formats_written "|" written_pattern)
list(JOIN formats_written " " written_words)

set(action_OUTPUT "_filedir '${written_pattern}'")
set(action_OUTDIR "_filedir -d")
set(action_EXT "COMPREPLY=($(compgen -W '${written_words}' -- \"$cur\"))")
set(action_NUMBER "")
set(action_FILE "_filedir")
set(ZEL_VALUE_CASES "${own_cases}")
foreach(kind OUTPUT OUTDIR EXT NUMBER FILE)
  if(by_${kind})
    list(JOIN by_${kind} " | " pattern)
    string(APPEND ZEL_VALUE_CASES "        ${pattern})\n")
    if(action_${kind})
      string(APPEND ZEL_VALUE_CASES "            ${action_${kind}}\n")
    endif()
    string(APPEND ZEL_VALUE_CASES "            return\n            ;;\n")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" ZEL_VALUE_CASES "${ZEL_VALUE_CASES}")

configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
