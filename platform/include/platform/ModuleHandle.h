#pragma once
// The handle of the module (library or executable) that links the platform
// layer: the stand-in for the instance handle a Windows DLL receives when it
// is attached. Here it is an address inside the module's code, which the
// module lookups of Library.h accept.

namespace platform {

using ModuleHandle = const void*;

ModuleHandle thisModule();

}  // namespace platform
