// Build-time tool: writes the plug-in's effect description (PiPL) as the bytes
// that the Windows resource compiler puts into the plug-in file, from the same
// table the plug-in itself is built with.
//
//   write_effect_description OUTPUT.bin

#include <fstream>
#include <iostream>

#include "EffectDescription.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_effect_description OUTPUT.bin\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(shadelift::effectDescription.data()),
              static_cast<std::streamsize>(shadelift::effectDescription.size()));
    if (!out.flush()) {
        std::cerr << "write_effect_description: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
