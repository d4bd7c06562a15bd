# The generated man pages: the sections in their order, and every line of the
# page as printed at 80 columns within them (with groff, when it is installed;
# without it, the lines written as they are: .nf blocks); and, given the
# programs' folder, every option that the program's --help names is on its page.
# cmake -DMAN_DIR=build/release/man [-DGROFF=/usr/bin/groff] [-DBIN_DIR=build/release]
#   -P man_pages.cmake
set(failures "")
foreach(program perft perft-suite perft-split perft-compare)
  set(page ${MAN_DIR}/${program}.1)
  file(READ ${page} text)
  set(at -1)
  foreach(section "NAME" "SYNOPSIS" "DESCRIPTION" "OPTIONS" "EXIT STATUS" "EXAMPLES")
    string(FIND "${text}" "\n.SH ${section}\n" found)
    if(found LESS_EQUAL at)
      string(APPEND failures "${page}: the section ${section} is missing or out of order\n")
    endif()
    set(at ${found})
  endforeach()

  if(BIN_DIR)
    execute_process(COMMAND ${BIN_DIR}/${program} --help
      OUTPUT_VARIABLE help RESULT_VARIABLE status)
    string(REGEX MATCHALL "--[a-z0-9][a-z0-9-]*" named "${help}")
    if(NOT status EQUAL 0 OR NOT named)
      string(APPEND failures "${program} --help failed (${status}) or names no option\n")
    endif()
    # The page writes each minus as \- (whole options only, so that
    # --reference-uci does not stand for --reference).
    string(REGEX MATCHALL "\\\\-\\\\-[a-z0-9]+(\\\\-[a-z0-9]+)*" shown_options "${text}")
    string(REPLACE "\\-" "-" shown_options "${shown_options}")
    list(REMOVE_DUPLICATES named)
    foreach(option IN LISTS named)
      list(FIND shown_options "${option}" found)
      if(found EQUAL -1)
        string(APPEND failures "${page}: ${option}, named by ${program} --help, is not on the page\n")
      endif()
    endforeach()
  endif()

  if(GROFF)
    execute_process(COMMAND ${GROFF} -man -Tutf8 -rLL=80n -P-cbou ${page}
      OUTPUT_VARIABLE shown RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
      string(APPEND failures "${page}: groff failed (${status}): ${errors}\n")
    endif()
    set(indent 0)
  else()
    # The lines of .nf blocks, with the page's indent of 7 and the examples'
    # further 4.
    string(REGEX MATCHALL "\n\\.nf\n[^\n]*(\n[^.][^\n]*)*" blocks "${text}")
    string(REPLACE ";" "\n" shown "${blocks}")
    string(REPLACE "\\e" "\\" shown "${shown}")
    string(REPLACE "\\-" "-" shown "${shown}")
    string(REPLACE "\\&" "" shown "${shown}")
    set(indent 11)
  endif()
  # One column each, and neither may stand in a CMake list: a semicolon
  # splits it, a backslash at a line's end escapes the separator.
  string(REPLACE ";" "," shown "${shown}")
  string(REPLACE "\\" "|" shown "${shown}")
  string(REPLACE "\n" ";" shown "${shown}")
  foreach(line IN LISTS shown)
    string(LENGTH "${line}" length)
    math(EXPR length "${length} + ${indent}")
    if(length GREATER 80 AND NOT line MATCHES "^\\.nf$")
      string(APPEND failures "${page}: a line of ${length} columns: ${line}\n")
    endif()
  endforeach()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
