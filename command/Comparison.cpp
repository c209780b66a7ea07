#include "Comparison.h"

#include "ImageFile.h"

namespace shadelift::cli {

void writeComparison(PlugInSession& plugIn, const Frame& before, const Frame& rendered, const EffectControls& controls,
                     const OutputFile& file) {
    EffectControls other = controls;
    other.showMask = !controls.showMask;
    const Frame otherView = plugIn.render(before, other);
    const Frame& after = controls.showMask ? otherView : rendered;
    const Frame& mask = controls.showMask ? rendered : otherView;
    writeSideBySide(before, after, mask, file.temporary(), file.target());
}

}  // namespace shadelift::cli
