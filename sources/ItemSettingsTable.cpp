/*
 * Holds the table that turns the items' settings into text and back. Each row names an item type
 * and a key and carries a getter and a setter; the text settings add a check that returns an empty
 * string for a good value or else the reason it is refused. Getters write an empty string where a
 * setting has its default, and setters read an empty string as that default, so the two functions
 * of a row must agree on it. Setters don't report bad text, so a value has to pass its row's check
 * before it is set.
 */
#include "ItemSettingsTable.h"

#include "BooleanRules.h"
#include "FlowItem.h"
#include "FlowItem_Boolean.h"
#include "FlowItem_Export.h"
#include "FlowItem_Extract.h"
#include "FlowItem_Flatten.h"
#include "FlowItem_Heal.h"
#include "FlowItem_Import.h"
#include "FlowItem_Map.h"
#include "FlowItem_Size.h"
#include "LayerExpression.h"
#include "LayerMapping.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>

namespace {


// An unset path stays empty instead of being resolved into a real one. A relative path is resolved
// against the current directory: with /work current, a.txt becomes /work/a.txt.
QString AbsolutePath(const QString &path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

// Null when the item is of another class or is null itself. The getters and setters test this
// before each use, so a row applied to the wrong item reads as empty and changes nothing.
FlowItem_Import *AsImport(FlowItem *item)
{
    return dynamic_cast<FlowItem_Import *>(item);
}

FlowItem_Export *AsExport(FlowItem *item)
{
    return dynamic_cast<FlowItem_Export *>(item);
}

FlowItem_Extract *AsExtract(FlowItem *item)
{
    return dynamic_cast<FlowItem_Extract *>(item);
}

FlowItem_Map *AsMap(FlowItem *item)
{
    return dynamic_cast<FlowItem_Map *>(item);
}

// Parses only for the message: the table itself is dropped, and a problem text left empty means
// the value passes.
QString CheckMapTable(const QString &value)
{
    QString problem;
    LayerMapping::Parse(value, &problem);
    return problem;
}

FlowItem_Heal *AsHeal(FlowItem *item)
{
    return dynamic_cast<FlowItem_Heal *>(item);
}

FlowItem_Flatten *AsFlatten(FlowItem *item)
{
    return dynamic_cast<FlowItem_Flatten *>(item);
}

FlowItem_Boolean *AsBoolean(FlowItem *item)
{
    return dynamic_cast<FlowItem_Boolean *>(item);
}

FlowItem_Size *AsSize(FlowItem *item)
{
    return dynamic_cast<FlowItem_Size *>(item);
}

// As with the map table, the parsed rules are thrown away and only the parser's complaint is
// returned.
QString CheckBooleanRules(const QString &value)
{
    QString problem;
    BooleanRules::Parse(value, &problem);
    return problem;
}

// A number (decimals allowed) of at most a billion either way.
QString CheckDistance(const QString &value)
{
    // The conversion uses the C locale, so "-2.5" passes and "2,5" does not. Infinity and "nan"
    // convert, but fail the range comparison and are refused.
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::abs(number) <= 1e9 ? QString() : QStringLiteral("not a number from -1e9 to 1e9");
}

QString CheckPair(const QString &value)
{
    // The two numbers only satisfy the parser's signature; what counts is whether the text parses,
    // and its message if not.
    int layer = 0, datatype = -1;
    QString problem;
    return LayerMapping::ParseLayer(value, &layer, &datatype, &problem) ? QString() : problem;
}

// The comparison is exact, so "Flat" is refused. The setters are laxer and take an unknown word as
// the default, which is why the check matters.
QString CheckScope(const QString &value)
{
    return value == QLatin1String("flat") || value == QLatin1String("cell") ? QString()
                                                                           : QStringLiteral("neither flat nor cell");
}

// A whole number from `low` to `high`, or the reason it is not.
QString CheckNumber(const QString &value, int low, int high)
{
    // Decimals, empty text and numbers too big for an int all clear the flag and get the same
    // message as a number out of range. With limits 8 and 8191, "8" passes while "7" and "8.5"
    // don't.
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok && number >= low && number <= high ? QString()
                                                 : QStringLiteral("not a whole number from %1 to %2").arg(low).arg(high);
}

// An empty string is refused here, although the setters take it as the default: an absent setting
// and a written one are different cases.
QString CheckSwitch(const QString &value)
{
    return value == QLatin1String("true") || value == QLatin1String("false") ? QString()
                                                                             : QStringLiteral("neither true nor false");
}

// Runs the same parser as the setters, so whatever passes here can be parsed again there with no
// place for a message.
QString CheckLayerExpression(const QString &value)
{
    QString problem;
    LayerExpression::Parse(value, &problem);
    return problem;
}

// Keys are unique only within an item type: "layers", "scope", "maxPoints" and "output" each occur
// for more than one, so a row is identified by type and key together.
const std::vector<PathSetting> PathSettings = {
    {IMPORT_ITEM, "layoutFile", true,
     [](FlowItem *item) { return AsImport(item) ? AbsolutePath(AsImport(item)->layoutFilePath) : QString(); },
     [](FlowItem *item, const QString &path) {
         // Goes through the item's setter, whereas techFilePath in the next row is a plain
         // assignment.
         if (AsImport(item))
             AsImport(item)->SetLayoutFile(path);
     }},
    {IMPORT_ITEM, "techFile", false,
     [](FlowItem *item) { return AsImport(item) ? AbsolutePath(AsImport(item)->techFilePath) : QString(); },
     [](FlowItem *item, const QString &path) {
         if (AsImport(item))
             AsImport(item)->techFilePath = path;
     }},
    // Text settings store only what differs from the drop's default.
    {IMPORT_ITEM, "layersMask", false,
     [](FlowItem *item) {
         // The mask for all layers is written as empty text, and the setter below turns empty text
         // back into that mask.
         return AsImport(item) && AsImport(item)->layersMask != FlowItem_Import::AllLayers ? AsImport(item)->layersMask
                                                                                           : QString();
     },
     [](FlowItem *item, const QString &value) {
         // What is stored is the parsed expression printed again, not the text as given, so the
         // getter may return a different spelling of the same choice.
         if (AsImport(item))
             AsImport(item)->layersMask =
                 value.isEmpty() ? FlowItem_Import::AllLayers : LayerExpression::Parse(value, nullptr).Text();
     },
     true, &CheckLayerExpression},
    {IMPORT_ITEM, "boxes", false,
     [](FlowItem *item) { return AsImport(item) && AsImport(item)->boxes ? QStringLiteral("true") : QString(); },
     [](FlowItem *item, const QString &value) {
         // Off is the default, so only "true" switches it on; an empty value means off.
         if (AsImport(item))
             AsImport(item)->boxes = value == QLatin1String("true");
     },
     true, &CheckSwitch},
    // The table of rows, as LayerMapping writes it; absent: asked at each run.
    {MAP_ITEM, "table", false, [](FlowItem *item) { return AsMap(item) ? AsMap(item)->Table().Text() : QString(); },
     [](FlowItem *item, const QString &value) {
         // Empty text goes to the parser as well, with no branch of its own.
         if (AsMap(item))
             AsMap(item)->SetTable(LayerMapping::Parse(value, nullptr));
     },
     true, &CheckMapTable},
    // Heal: the layers to heal (none: an unchanged copy) and how.
    {HEAL_ITEM, "layers", false, [](FlowItem *item) { return AsHeal(item) ? AsHeal(item)->settings.layers : QString(); },
     [](FlowItem *item, const QString &value) {
         // Empty text bypasses the parser, so that no layers stays exactly an empty string, the
         // value HealSettings takes as nothing to heal.
         if (AsHeal(item))
             AsHeal(item)->settings.layers = value.isEmpty() ? value : LayerExpression::Parse(value, nullptr).Text();
     },
     true, &CheckLayerExpression},
    {HEAL_ITEM, "merge", false,
     [](FlowItem *item) { return AsHeal(item) && !AsHeal(item)->settings.merge ? QStringLiteral("false") : QString(); },
     [](FlowItem *item, const QString &value) {
         // On is the default, so the test is turned round: everything but "false", the empty value
         // included, leaves merging on.
         if (AsHeal(item))
             AsHeal(item)->settings.merge = value != QLatin1String("false");
     },
     true, &CheckSwitch},
    {HEAL_ITEM, "repair", false,
     [](FlowItem *item) { return AsHeal(item) && !AsHeal(item)->settings.repair ? QStringLiteral("false") : QString(); },
     [](FlowItem *item, const QString &value) {
         // Same reversed test as for merge, since repairing is on by default too.
         if (AsHeal(item))
             AsHeal(item)->settings.repair = value != QLatin1String("false");
     },
     true, &CheckSwitch},
    {HEAL_ITEM, "snapGrid", false,
     [](FlowItem *item) {
         // Zero means no snapping and is written as empty; only a positive grid is stored.
         return AsHeal(item) && AsHeal(item)->settings.snapGrid > 0 ? QString::number(AsHeal(item)->settings.snapGrid)
                                                                     : QString();
     },
     [](FlowItem *item, const QString &value) {
         // Empty text converts to 0, which is the default, so it needs no branch.
         if (AsHeal(item))
             AsHeal(item)->settings.snapGrid = value.toInt();
     },
     true, [](const QString &value) { return CheckNumber(value, 0, 1000000); }},
    {HEAL_ITEM, "maxPoints", false,
     [](FlowItem *item) {
         // The default is read from a fresh HealSettings instead of being repeated: 8000 gives an
         // empty string, 4000 gives "4000". A changed default would therefore also apply to saved
         // flows that left the value out.
         return AsHeal(item) && AsHeal(item)->settings.maxPoints != HealSettings().maxPoints
                  ? QString::number(AsHeal(item)->settings.maxPoints)
                  : QString();
     },
     [](FlowItem *item, const QString &value) {
         // The test for empty is needed because toInt would make it 0, outside the range the check
         // allows.
         if (AsHeal(item))
             AsHeal(item)->settings.maxPoints = value.isEmpty() ? HealSettings().maxPoints : value.toInt();
     },
     true, [](const QString &value) { return CheckNumber(value, 8, 8191); }},
    {HEAL_ITEM, "scope", false,
     [](FlowItem *item) { return AsHeal(item) && AsHeal(item)->settings.flat ? QStringLiteral("flat") : QString(); },
     [](FlowItem *item, const QString &value) {
         // Heal works per cell by default, the opposite of Boolean and Size, so here "flat" is the
         // word that gets written.
         if (AsHeal(item))
             AsHeal(item)->settings.flat = value == QLatin1String("flat");
     },
     true,
     [](const QString &value) {
         // "cell" is accepted although the getter writes an empty string for it, so the default
         // may also be spelled out.
         return value == QLatin1String("flat") || value == QLatin1String("cell") ? QString()
                                                                                : QStringLiteral("neither flat nor cell");
     }},
    // Flatten: levels (absent: all) and layers (absent: all).
    {FLATTEN_ITEM, "depth", false,
     [](FlowItem *item) {
         // Any depth that isn't positive counts as all levels and is written as empty; 3 is
         // written as "3".
         return AsFlatten(item) && AsFlatten(item)->depth > 0 ? QString::number(AsFlatten(item)->depth) : QString();
     },
     [](FlowItem *item, const QString &value) {
         // Minus one stands for all levels. The check starts at 1, so a written value can't
         // collide with it.
         if (AsFlatten(item))
             AsFlatten(item)->depth = value.isEmpty() ? -1 : value.toInt();
     },
     true, [](const QString &value) { return CheckNumber(value, 1, 1000); }},
    {FLATTEN_ITEM, "layers", false, [](FlowItem *item) { return AsFlatten(item) ? AsFlatten(item)->layers : QString(); },
     [](FlowItem *item, const QString &value) {
         if (AsFlatten(item))
             AsFlatten(item)->layers = value.isEmpty() ? value : LayerExpression::Parse(value, nullptr).Text();
     },
     true, &CheckLayerExpression},
    {EXPORT_ITEM, "maxPoints", false,
     [](FlowItem *item) {
         return AsExport(item) && AsExport(item)->maxPoints != FlowItem_Export::DefaultMaxPoints
                  ? QString::number(AsExport(item)->maxPoints)
                  : QString();
     },
     [](FlowItem *item, const QString &value) {
         // Besides 8 to 8191 the check lets "0" through, and it is stored as 0; only an empty
         // value brings back the default.
         if (AsExport(item))
             AsExport(item)->maxPoints = value.isEmpty() ? FlowItem_Export::DefaultMaxPoints : value.toInt();
     },
     true, [](const QString &value) { return value == QLatin1String("0") ? QString() : CheckNumber(value, 8, 8191); }},
    // Set through the item's own setter, so it shows its file as after the
    // gear dialog.
    {EXPORT_ITEM, "outputFile", false,
     [](FlowItem *item) { return AsExport(item) ? AbsolutePath(AsExport(item)->outputFileName()) : QString(); },
     [](FlowItem *item, const QString &path) {
         if (AsExport(item))
             AsExport(item)->setOutputFileName(path);
     }},
    // Boolean: the rules (none: an unchanged copy), flat (the default) or
    // per cell, the output replaced (the default) or added to.
    {BOOLEAN_ITEM, "rules", false, [](FlowItem *item) { return AsBoolean(item) ? AsBoolean(item)->settings.rules : QString(); },
     [](FlowItem *item, const QString &value) {
         // Unlike the layer settings, empty text is parsed too, so the stored rules are what the
         // parser prints for none.
         if (AsBoolean(item))
             AsBoolean(item)->settings.rules = BooleanRules::Parse(value, nullptr).Text();
     },
     true, &CheckBooleanRules},
    {BOOLEAN_ITEM, "scope", false,
     [](FlowItem *item) { return AsBoolean(item) && !AsBoolean(item)->settings.flat ? QStringLiteral("cell") : QString(); },
     [](FlowItem *item, const QString &value) {
         // Flat unless told "cell": an empty value must give the default, so the test is for the
         // exception.
         if (AsBoolean(item))
             AsBoolean(item)->settings.flat = value != QLatin1String("cell");
     },
     true, &CheckScope},
    {BOOLEAN_ITEM, "output", false,
     [](FlowItem *item) { return AsBoolean(item) && !AsBoolean(item)->settings.replace ? QStringLiteral("add") : QString(); },
     [](FlowItem *item, const QString &value) {
         // Replacing is the default; only "add" turns it off.
         if (AsBoolean(item))
             AsBoolean(item)->settings.replace = value != QLatin1String("add");
     },
     true,
     [](const QString &value) {
         // Both words pass, but the getter writes just "add", as replacing is shown by an empty
         // string.
         return value == QLatin1String("add") || value == QLatin1String("replace") ? QString()
                                                                                  : QStringLiteral("neither add nor replace");
     }},
    // Size: layers (none: an unchanged copy), distances, their unit, the
    // corner mode, the output layer (none: each into itself), the scope.
    {SIZE_ITEM, "layers", false, [](FlowItem *item) { return AsSize(item) ? AsSize(item)->settings.layers : QString(); },
     [](FlowItem *item, const QString &value) {
         if (AsSize(item))
             AsSize(item)->settings.layers = value.isEmpty() ? value : LayerExpression::Parse(value, nullptr).Text();
     },
     true, &CheckLayerExpression},
    {SIZE_ITEM, "dx", false,
     [](FlowItem *item) { return AsSize(item) && AsSize(item)->settings.dx != 0 ? QString::number(AsSize(item)->settings.dx, 'g', QLocale::FloatingPointShortest) : QString(); },
     [](FlowItem *item, const QString &value) {
         // Empty text converts to 0, the value the getter leaves out. Other distances are written
         // with the fewest digits that read back as the same double, so 0.1 is stored as "0.1" and
         // returns unchanged.
         if (AsSize(item))
             AsSize(item)->settings.dx = value.toDouble();
     },
     true, &CheckDistance},
    {SIZE_ITEM, "dy", false,
     [](FlowItem *item) { return AsSize(item) && AsSize(item)->settings.dy != 0 ? QString::number(AsSize(item)->settings.dy, 'g', QLocale::FloatingPointShortest) : QString(); },
     [](FlowItem *item, const QString &value) {
         // An absent dy is read as 0; it doesn't follow dx.
         if (AsSize(item))
             AsSize(item)->settings.dy = value.toDouble();
     },
     true, &CheckDistance},
    {SIZE_ITEM, "unit", false,
     [](FlowItem *item) { return AsSize(item) && AsSize(item)->settings.userUnits ? QStringLiteral("user") : QString(); },
     [](FlowItem *item, const QString &value) {
         // Database units are the default, so an empty value and "dbu" both clear the flag.
         if (AsSize(item))
             AsSize(item)->settings.userUnits = value == QLatin1String("user");
     },
     true,
     [](const QString &value) {
         return value == QLatin1String("user") || value == QLatin1String("dbu") ? QString()
                                                                               : QStringLiteral("neither dbu nor user");
     }},
    {SIZE_ITEM, "mode", false,
     [](FlowItem *item) { return AsSize(item) && AsSize(item)->settings.mode != 2 ? QString::number(AsSize(item)->settings.mode) : QString(); },
     [](FlowItem *item, const QString &value) {
         // Mode 0 is valid in its own right, so empty text must be caught before toInt makes it 0.
         // The default 2 stands here and twice in the getter; if they differed, a saved flow would
         // load with another mode.
         if (AsSize(item))
             AsSize(item)->settings.mode = value.isEmpty() ? 2 : value.toInt();
     },
     true, [](const QString &value) { return CheckNumber(value, 0, 5); }},
    {SIZE_ITEM, "output", false, [](FlowItem *item) { return AsSize(item) ? AsSize(item)->settings.output : QString(); },
     [](FlowItem *item, const QString &value) {
         // Only trimmed, not rewritten in a standard form as layer expressions are. Text of
         // nothing but spaces becomes empty, which means each layer into itself.
         if (AsSize(item))
             AsSize(item)->settings.output = value.trimmed();
     },
     true, &CheckPair},
    {SIZE_ITEM, "scope", false,
     [](FlowItem *item) { return AsSize(item) && !AsSize(item)->settings.flat ? QStringLiteral("cell") : QString(); },
     [](FlowItem *item, const QString &value) {
         // Same default and same test as the scope of Boolean.
         if (AsSize(item))
             AsSize(item)->settings.flat = value != QLatin1String("cell");
     },
     true, &CheckScope},
    // The stored choice of layers, a layer expression; absent: asked at each run.
    {EXTRACT_ITEM, "layers", false, [](FlowItem *item) { return AsExtract(item) ? AsExtract(item)->keptLayers : QString(); },
     [](FlowItem *item, const QString &value) {
         // Kept exactly as given, without the parse and reprint the other layer settings go
         // through, so the getter returns the same text.
         if (AsExtract(item))
             AsExtract(item)->keptLayers = value;
     },
     true, &CheckLayerExpression},
};


} // namespace

// Hands out a reference to the one constant table, so callers may keep pointers to its rows. The
// table is built during static initialisation, so a static initialiser in another source file must
// not rely on it.
const std::vector<PathSetting> &ItemSettings()
{
    return PathSettings;
}
