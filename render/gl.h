#pragma once
// The one place that pulls in OpenGL. Mesa exports the core 3.3 entry points,
// so prototypes are enough and no loader is needed. Everything used stays
// within OpenGL ES 3.0 / WebGL 2 so the browser build can share this code.
#include <GLFW/glfw3.h>
