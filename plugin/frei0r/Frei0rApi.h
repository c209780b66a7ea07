#pragma once
// The frei0r plug-in interface, from the system's frei0r header, a C header
// without C++ guards: its functions are declared with C linkage here.

extern "C" {
#include <frei0r.h>
}
