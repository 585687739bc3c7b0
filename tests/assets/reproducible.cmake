# Packs and seals blocks.dat twice into separate folders and compares the three files byte for
# byte.
foreach(run a b)
  execute_process(COMMAND ${CMAKE_COMMAND} -DGENERATOR=${GENERATOR} -DDAT=${DAT}
                          -DWORK=${SCRATCH}/${run} -DOUT=${SCRATCH}/${run}.dat -P ${PACK}
                  RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND ${SEAL} ${SCRATCH}/${run}.dat RESULT_VARIABLE failed OUTPUT_QUIET)
  endif()
  if(failed)
    message(FATAL_ERROR "packing run ${run} failed")
  endif()
endforeach()
foreach(other ${SCRATCH}/b.dat ${BUILT})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SCRATCH}/a.dat ${other}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${SCRATCH}/a.dat and ${other} differ")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
message(STATUS "three builds of blocks.dat are identical")
