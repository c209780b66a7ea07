// A stand-in for the plug-in file: the tests copy it into folders of their own
// and hand the loader the address of its marker.

#include "SynaplexApi.h"

extern "C" SYNAPLEX_EXPORT void fakePlugInMarker() {}
