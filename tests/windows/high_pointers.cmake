# The 64-bit pointer check for the cross build: include() it there to get high_pointers.exe,
# linked statically with the patched library (PkgConfig::ALLEGRO, as the game finds it, or the
# one installed under ALLEGRO_WINDOWS_PREFIX). Run it with run_high_pointers.sh beside it.
add_executable(high_pointers ${CMAKE_CURRENT_LIST_DIR}/high_pointers.cpp)
target_compile_options(high_pointers PRIVATE -Wall -Wextra)
target_link_options(high_pointers PRIVATE -mconsole -static -static-libgcc -static-libstdc++)
if(TARGET PkgConfig::ALLEGRO)
  target_link_libraries(high_pointers PRIVATE PkgConfig::ALLEGRO)
else()
  set(ALLEGRO_WINDOWS_PREFIX "" CACHE PATH "Where the cross-built library is installed")
  target_compile_definitions(high_pointers PRIVATE ALLEGRO_STATICLINK)
  target_include_directories(high_pointers PRIVATE ${ALLEGRO_WINDOWS_PREFIX}/include)
  target_link_libraries(high_pointers PRIVATE ${ALLEGRO_WINDOWS_PREFIX}/lib/liballeg.a
    ddraw dinput dxguid dsound winmm ole32 gdi32 comdlg32 user32 kernel32)
endif()
