// Placeholder until the presentation lands.
#include "present.h"
void draw_well(const Player *) {}
