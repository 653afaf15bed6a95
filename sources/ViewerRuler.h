#pragma once

// The viewer's ruler: a measured line between two layout points, drawn over
// the picture where the view puts them (so it follows zoom and pan), with
// its length and its x and y runs in user units.

#include <QPointF>
#include <QString>

class QPainter;
struct LayoutView;
struct LayoutViewFit;
struct UserUnitFormat;

class ViewerRuler {
public:
    bool IsShown() const { return shown; }
    void Start(QPointF layoutPoint)
    {
        from = to = layoutPoint;
        shown = true;
    }
    void MoveEnd(QPointF layoutPoint) { to = layoutPoint; }
    void Clear() { shown = false; }

    // "distance 14.142 dx 10.000 dy -10.000 µm"; empty while not shown.
    QString Text(const UserUnitFormat &format) const;
    void Paint(QPainter &painter, const LayoutViewFit &fit, const LayoutView &view, const UserUnitFormat &format) const;

private:
    QPointF from, to; // layout coordinates
    bool shown = false;
};
