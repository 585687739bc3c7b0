// Placeholder until the title effect lands.
#include "title.h"
Particle particles[PARTICLE_COUNT];
BITMAP *frame_buffer;
void run_title_effect() {}
