#pragma once
// The core-profile GL entry points, linked directly against libGL (no loader): Mesa and the desktop
// drivers export every GL 3.3 function.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif
#include <GL/glcorearb.h>
