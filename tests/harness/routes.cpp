/*
 * Looks up routes by exact display name in one table for the whole process.
 */
#include "routes.h"

#include <map>

static std::map<std::string, DisplayRoute> routes;

void route_display(const std::string &display, const DisplayRoute &route) {
    routes[display] = route;
}

void unroute_display(const std::string &display) { routes.erase(display); }

// The pointer holds until unroute_display erases the entry; routing the display again overwrites
// what it points to.
const DisplayRoute *display_route(const std::string &display) {
    auto found = routes.find(display);
    return found == routes.end() ? nullptr : &found->second;
}
