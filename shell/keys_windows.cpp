// The keys on Windows: the library reads them by scancode, which is already the key's place on
// the keyboard, so there is nothing to lay over its settings.
#include "system.h"

std::string key_places() { return {}; }

bool key_places_moved() { return false; }

void relay_key_settings(const std::string &settings) {
    override_config_data(settings.data(), int(settings.size()));
}
