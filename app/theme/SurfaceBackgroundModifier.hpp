#pragma once

#include <QPalette>

#include "theme/AppearanceSurface.hpp"

class QWidget;

namespace kelvane {

// Puts a window's content on its surface: the solid window colour of the pure
// surfaces, or on `system` the platform's window background (this platform's
// stand-in for the translucent material), which follows light and dark. The
// pure surfaces also force their appearance on everything inside, so text in
// the primary colour turns white on `pureBlack`.
struct SurfaceBackgroundModifier {
    AppearanceSurface surface = AppearanceSurface::system;

    // The palette the content draws with: all roles inherited on `system`,
    // a complete light or dark palette on the pure surfaces.
    QPalette palette() const;
    void apply(QWidget& content) const;
};

inline void kelvSurfaceBackground(QWidget& content, AppearanceSurface surface) {
    SurfaceBackgroundModifier{surface}.apply(content);
}

}  // namespace kelvane
