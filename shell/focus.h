// The player at the game's window: whether the window has the keyboard's focus, as the system
// reports it (window_x11.cpp, window_windows.cpp), and the first press once the player is back.
#pragma once

// True while the game's window has the focus, and until the system first says it has gone: with
// no window manager nothing gives the focus or takes it, and the keys reach the window anyway.
bool window_has_focus();
// Gives the processor back for about ms milliseconds while the game waits for the focus to come
// back, letting the system's own background work sleep too where it can; the focus coming back
// is still seen.
void rest_while_away(int ms);
// What the system's reports come down to; the tests call them in its place.
void focus_left_window();
void focus_came_back();

// Forgets the keys and pad presses so far and takes the keys held now as held: from here on only
// a fresh press counts.
void forget_presses();
// The scancode of the first key pressed since forget_presses, modifiers included, a pad's button
// counting as the key it stands for in the key waits (Back as Escape); 0 while there is none. The
// keys of switching windows (Alt, Tab, the system keys) do not count: they bring the player back,
// and a hand on them is not ready to play.
int fresh_press();
