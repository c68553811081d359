// The one place that brings in the OpenGL entry points (GLEW), for every GL-using file.
#pragma once

#include <GL/glew.h>
