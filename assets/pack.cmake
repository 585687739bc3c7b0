# cmake -DGENERATOR=... -DDAT=... -DWORK=dir -DOUT=blocks.dat [-DSHEET=sheet.png] -P pack.cmake
# Runs the generator into WORK and packs its files, in the order of the entries listed in
# shell/catalogue.def, into OUT, followed by an end marker.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GENERATOR} ${WORK} ${SHEET} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the asset generator failed")
endif()

# Type, file and name of each entry, in the file's order, from the game's list of entries.
set(list_file ${CMAKE_CURRENT_LIST_DIR}/../shell/catalogue.def)
file(STRINGS ${list_file} lines REGEX "^[ \t]*CATALOGUE_ENTRY")
set(entries)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^CATALOGUE_ENTRY\\(([A-Z0-9_]+), *(BMP|FONT|MIDI|SAMP), *\"([^\"]+)\",")
    message(FATAL_ERROR "${list_file}: cannot read the entry ${line}")
  endif()
  list(APPEND entries ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_1})
endforeach()
if(NOT entries)
  message(FATAL_ERROR "${list_file} lists no entries")
endif()

# Built beside OUT and moved into place, so a failed run never leaves half a datafile.
set(partial ${WORK}/blocks.dat)
file(REMOVE ${partial})
list(LENGTH entries count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR f "${i} + 1")
  math(EXPR n "${i} + 2")
  list(GET entries ${i} type)
  list(GET entries ${f} source)
  list(GET entries ${n} name)
  # -n0 keeps insertion order, -s1 drops the grab date and source path (so the bytes depend
  # only on the contents).
  execute_process(COMMAND ${DAT} -a -n0 -s1 -c0 -t ${type} ${partial} ${source}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE failed OUTPUT_QUIET)
  # dat names an object after its file ("menu.wav" becomes MENU_WAV); give it its own name.
  string(TOUPPER ${source} grabbed)
  string(REPLACE "." "_" grabbed ${grabbed})
  if(NOT failed AND NOT grabbed STREQUAL name)
    execute_process(COMMAND ${DAT} -n0 -s1 -c0 ${partial} ${grabbed} NAME=${name}
                    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE failed OUTPUT_QUIET)
  endif()
  if(failed)
    message(FATAL_ERROR "dat could not add ${source}")
  endif()
endforeach()
# A last object after the catalogue's entries, kept so that the entry count of the file stays
# as it was; the seal that assets/CMakeLists.txt adds after this script is what start-up checks.
file(WRITE ${WORK}/end.txt "StackSwap blocks.dat ends here.\n")
execute_process(COMMAND ${DAT} -a -n0 -s1 -c0 -t DATA ${partial} end.txt
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE failed OUTPUT_QUIET)
if(NOT failed)
  execute_process(COMMAND ${DAT} -n0 -s1 -c0 ${partial} END_TXT NAME=DATAFILE_END
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE failed OUTPUT_QUIET)
endif()
if(failed)
  message(FATAL_ERROR "dat could not add the end marker")
endif()
# Compressed once at the end: compressing on every step above would redo the work 24 times.
execute_process(COMMAND ${DAT} -n0 -s1 -c2 ${partial} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "dat could not compress ${partial}")
endif()
file(RENAME ${partial} ${OUT})
