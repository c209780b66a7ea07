#pragma once
// Marks a C function that a module exports by its plain name.

#define PLATFORM_EXPORT extern "C" __attribute__((visibility("default")))
