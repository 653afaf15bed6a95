/*
 * Compares the layouts at the item's two inputs and keeps the differences as its own layout.
 * Execute() has the layout loader compute that layout, then reports top cells found in only one
 * input and sums the differing polygons and their area per layer and datatype. A run that finds
 * differences still succeeds; the verdict is in `foundDifferences`, which each run and Reset()
 * clear.
 */
#include "FlowItem_Compare.h"

#include "BasicLogger.h"
#include "FlowItemPort.h"
#include "GeometryDatatype.h"
#include "Layout.h"
#include "LayoutLoader.h"
#include "LayoutViewerDisplay.h"
#include "LogText.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// The names of the top cells of the first library, another tool's context
// cell left out (the library compares no such cell either).
QSet<QString> TopCellNames(const Layout &layout)
{
    // front() needs at least one library, which Execute() checks for both inputs before calling
    // this.
    QSet<QString> names;
    for (const Element *element : layout.libraries.front()->elements)
        if (!element->isReferenced && !IsContextCell(*element))
            names.insert(QString::fromStdString(element->name));
    return names;
}

// Shoelace formula over a polygon whose last point repeats the first; no closing edge is added
// here. The corners (0,0), (10,0), (10,5), (0,5), (0,0) add up to 100, giving an area of 50. The
// absolute value makes the drawing direction irrelevant, and an empty list gives 0.
double Area(const std::vector<Point> &closed)
{
    double area = 0;
    for (size_t i = 0; i + 1 < closed.size(); ++i)
        area += double(closed[i].x) * closed[i + 1].y - double(closed[i + 1].x) * closed[i].y;
    return std::abs(area) / 2;
}

} // namespace

FlowItem_Compare::FlowItem_Compare(BasicLogger *logger)
    : FlowItem(COMPARE_ITEM, QStringLiteral("COMPARE"), logger, NEW)
{
}

bool FlowItem_Compare::Drop()
{
    logger->LogMessage(QStringLiteral("'COMPARE-DROP' was called"));
    return true;
}

bool FlowItem_Compare::Execute()
{
    logger->LogMessage(QStringLiteral("'COMPARE-EXECUTE' was called"));
    // Cleared before any early return, so a failed or cancelled run can't keep the verdict of the
    // one before.
    foundDifferences = false;
    const Layout *a = inputPorts.size() > 0 ? inputPorts[0]->layout : nullptr;
    const Layout *b = inputPorts.size() > 1 ? inputPorts[1]->layout : nullptr;
    if (!a || !b || a->libraries.empty() || b->libraries.empty()) {
        logger->LogError(QStringLiteral("'%1' needs a layout at each of its two inputs").arg(name));
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QString problem;
    Layout *difference = layoutLoader ? layoutLoader->CompareInBackground(name, a, b, 8000, &problem) : nullptr;
    if (!difference) {
        // A missing loader leaves the problem text empty too, so it is tested here to be logged as
        // an error, not as a cancel.
        if (problem.isEmpty() && layoutLoader)
            logger->LogWarning(QStringLiteral("Comparing the layouts of '%1' was cancelled").arg(name));
        else
            logger->LogError(QStringLiteral("'%1' could not compare the layouts: %2").arg(name, problem));
        return false;
    }
    // Given up only now that the new result exists; the failures above leave the previous one in
    // place.
    ReleaseOwnLayout();
    layout = difference;

    const QSet<QString> first = TopCellNames(*a), second = TopCellNames(*b);
    QStringList onlyFirst(first.cbegin(), first.cend()), onlySecond(second.cbegin(), second.cend());
    // Keeps the names missing from the other set: with A, B in the first layout and B, C in the
    // second, A and C remain.
    onlyFirst.erase(std::remove_if(onlyFirst.begin(), onlyFirst.end(), [&](const QString &n) { return second.contains(n); }),
                    onlyFirst.end());
    onlySecond.erase(std::remove_if(onlySecond.begin(), onlySecond.end(), [&](const QString &n) { return first.contains(n); }),
                     onlySecond.end());
    // A QSet has no dependable order; sorting keeps the warnings in the same order from run to
    // run.
    std::sort(onlyFirst.begin(), onlyFirst.end());
    std::sort(onlySecond.begin(), onlySecond.end());
    for (const QString &cell : onlyFirst)
        logger->LogWarning(QStringLiteral("'%1': the top cell '%2' is only in the first layout").arg(name, QuotedText(cell)));
    for (const QString &cell : onlySecond)
        logger->LogWarning(QStringLiteral("'%1': the top cell '%2' is only in the second layout").arg(name, QuotedText(cell)));

    // Per pair over all compared cells: polygons and area.
    QMap<QPair<int, int>, QPair<qint64, double>> perPair;
    for (const Element *element : difference->libraries.front()->elements)
        for (const Geometry *geometry : element->geometries) {
            // A pair seen for the first time starts at zero polygons and zero area. The map is
            // sorted by layer, then datatype, and so are the log lines below.
            auto &entry = perPair[{geometry->layer, DatatypeOf(geometry)}];
            ++entry.first;
            entry.second += Area(geometry->points);
        }
    // Square micrometres per square database unit.
    const double micrometres = difference->libraries.front()->dbUnitInMeters * 1e6;
    // With a unit of 1e-9 m, `micrometres` is 0.001 and the scale 1e-6, so 2,000,000 square units
    // read as 2 µm². A unit that isn't positive gives 0, which makes `areaText` fall back to
    // database units.
    const double scale = micrometres > 0 ? micrometres * micrometres : 0;
    const auto areaText = [scale](double dbu2) {
        return scale > 0 ? QStringLiteral("%1 µm²").arg(dbu2 * scale, 0, 'g', 6)
                         : QStringLiteral("%1 square database units").arg(dbu2, 0, 'f', 0);
    };
    qint64 polygons = 0;
    double area = 0;
    for (auto it = perPair.cbegin(); it != perPair.cend(); ++it) {
        logger->LogMessage(QStringLiteral("'%1' %2/%3: %4 polygons differ, %5")
                               .arg(name)
                               .arg(it.key().first)
                               .arg(it.key().second)
                               .arg(it.value().first)
                               .arg(areaText(it.value().second)));
        polygons += it.value().first;
        area += it.value().second;
    }
    // A top cell present in only one layout is a difference even when no shape differs, so this
    // can be true along with the message that no shape does.
    foundDifferences = !perPair.isEmpty() || !onlyFirst.isEmpty() || !onlySecond.isEmpty();
    // The layer count in the warning is one of layer/datatype pairs: 5/0 and 5/1 count as two.
    if (perPair.isEmpty())
        logger->LogMessage(QStringLiteral("'%1': the layouts do not differ in any shape (%2 ms).").arg(name).arg(clock.elapsed()));
    else
        logger->LogWarning(QStringLiteral("'%1': %2 layers differ, %3 polygons, %4 in total (%5 ms).")
                               .arg(name)
                               .arg(perPair.size())
                               .arg(polygons)
                               .arg(areaText(area))
                               .arg(clock.elapsed()));
    return true;
}

bool FlowItem_Compare::OpenResults()
{
    logger->LogMessage(QStringLiteral("'COMPARE-OPENRESULTS' was called"));
    if (layout)
        ShowLayoutInViewer(layout);
    return true;
}

bool FlowItem_Compare::Reset()
{
    logger->LogMessage(QStringLiteral("'COMPARE-RESET' was called"));
    // Only the verdict is cleared here; `layout` is not touched.
    foundDifferences = false;
    return true;
}

bool FlowItem_Compare::Properties()
{
    logger->LogMessage(QStringLiteral("'COMPARE-PROPERTIES' was called"));
    return true;
}

QString FlowItem_Compare::GetInfoString()
{
    return QStringLiteral("Compare info string");
}

QString FlowItem_Compare::GetTypeName()
{
    return QStringLiteral("Compare");
}
