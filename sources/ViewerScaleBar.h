#pragma once

// The viewer's scale bar: a round length (1, 2 or 5 times a power of ten
// user units) between 60 and 150 pixels long at the current zoom, drawn in
// the lower left corner with its length written above it.

#include <QString>

class QPainter;
struct UserUnitFormat;

struct ViewerScaleBar {
    double length = 0; // user units; 0: nothing to draw
    double pixels = 0;
    QString text;      // "10 µm"

    // For `pixelsPerUnit` pixels per database unit.
    static ViewerScaleBar For(double pixelsPerUnit, const UserUnitFormat &format);
    void Paint(QPainter &painter, int widgetHeight) const;
};
