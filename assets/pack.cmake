# cmake -DGENERATOR=... -DDAT=... -DWORK=dir -DOUT=blocks.dat [-DSHEET=sheet.png] -P pack.cmake
# Runs the generator into WORK and packs its 17 files, in catalogue order, into OUT, followed
# by an end marker.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${GENERATOR} ${WORK} ${SHEET} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the asset generator failed")
endif()

# type, file and the name the game's header gives the entry, in catalogue order.
set(entries
  BMP title.bmp TITLE_BMP      BMP tiles.bmp TILES_BMP       BMP well.bmp WELL_BMP
  BMP match.bmp MATCH_BMP      BMP cursor_a.bmp CURSOR_A_BMP BMP cursor_b.bmp CURSOR_B_BMP
  BMP chain.bmp CHAIN_BMP      BMP menu.bmp MENU_BMP
  FONT text_font.bmp TEXT_FONT FONT heading_font.bmp HEADING_FONT
  MIDI title.mid TITLE_MID     MIDI match.mid MATCH_MID
  SAMP menu.wav MENU_SPL       SAMP start.wav START_SPL      SAMP clear.wav CLEAR_SPL
  SAMP warning.wav WARNING_SPL SAMP timeup.wav TIMEUP_SPL)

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
