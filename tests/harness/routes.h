// Displays whose screen and keys take another way than through the X server: an Xwayland
// display, whose root window shows none of its windows, and to which XTEST keys go past the
// compositor that decides, on a Wayland desktop, which window a player's keys reach.
#pragma once
#include <functional>
#include <string>

#include "images.h"

struct DisplayRoute {
    std::function<bool(Image *)> grab; // the screen as the compositor shows it
    // A key (an X key name) pressed (down) or let go, through the compositor's own input.
    std::function<bool(const std::string &key, bool down)> key;
};
// From now on grab_screen, send_key, key_down and key_up on display take route (whatever
// window they name: the compositor chooses). unroute_display ends that.
void route_display(const std::string &display, const DisplayRoute &route);
void unroute_display(const std::string &display);
// The route of display, or null when it has none.
const DisplayRoute *display_route(const std::string &display);
