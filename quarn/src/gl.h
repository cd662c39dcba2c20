// The GL header for the library's own drawing (fixed-function OpenGL 1.1).
#pragma once

#include <GL/gl.h>
