# cmake -DFOLDER=<dir> -DSTAMP=<file> -P folder_includes.cmake: fails when a source in FOLDER
# includes by a path that climbs out of the include trees (../) or starts at the root, the one
# way past the headers its library may see; touches STAMP when none does.
file(GLOB sources ${FOLDER}/*.cpp ${FOLDER}/*.h ${FOLDER}/*.c)
set(found FALSE)
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*\\.\\./|/)")
  foreach(line IN LISTS lines)
    message(SEND_ERROR "${source}: \"${line}\": include a folder's header by its name in the "
                       "include trees, as its arrows allow, never by a path around them.")
    set(found TRUE)
  endforeach()
endforeach()
if(NOT found)
  file(TOUCH ${STAMP})
endif()
