// Reducing a layout to chosen layers: what stays, that the outcome does not
// depend on the order of the elements, that no link is left to a released
// record, and that top-level elements are known again afterwards. Also the
// other changes of layers the flow items make: Map's renumbering and naming
// table, and Import's rectangles stored as boxes.

#include "BoundaryBoxes.h"
#include "GeometryDatatype.h"
#include "LayerExpression.h"
#include "LayerMapping.h"
#include "LayoutBuilder.h"
#include "LayoutReduction.h"

#include <QtTest>

#include <algorithm>
#include <unordered_map>

namespace {

const Element *PlacedElement(const Geometry *geometry)
{
    if (geometry->kind == SREF)
        return static_cast<const SrefGeometry *>(geometry)->referencedElement;
    if (geometry->kind == AREF)
        return static_cast<const ArefGeometry *>(geometry)->referencedElement;
    return nullptr;
}

bool IsReference(const Geometry *geometry)
{
    return geometry->kind == SREF || geometry->kind == AREF;
}

// An array reference of `columns` by `rows` placements of `placed`, from
// (x, y) with a pitch of 10.
ArefGeometry *AddAref(Element *element, Element *placed, int32_t x, int32_t y, int16_t columns = 2, int16_t rows = 2)
{
    auto *reference = new ArefGeometry;
    reference->structureName = placed ? placed->name : "MISSING";
    reference->referencedElement = placed;
    reference->columns = columns;
    reference->rows = rows;
    reference->points = {{x, y}, {x + 10 * columns, y}, {x, y + 10 * rows}};
    element->geometries.push_back(reference);
    if (placed)
        placed->isReferenced = true;
    return reference;
}

QString GeometryText(const Geometry *geometry)
{
    switch (geometry->kind) {
    case BOUNDARY: return "B" + QString::number(geometry->layer);
    case PATH: return "P" + QString::number(geometry->layer);
    case TEXT: return "T" + QString::number(geometry->layer);
    case BOX: return "X" + QString::number(geometry->layer);
    case SREF:
    case AREF: {
        const Element *placed = PlacedElement(geometry);
        const QString arrow = geometry->kind == AREF ? "=>" : "->";
        return arrow + (placed ? QString::fromStdString(placed->name) : QString("null"));
    }
    }
    return "?";
}

// One word per element, "NAME{geometries}", with a * after the name of an
// element that is referenced; then the layer numbers.
QStringList ElementTexts(const Library &library)
{
    QStringList texts;
    for (const Element *element : library.elements) {
        QStringList geometries;
        for (const Geometry *geometry : element->geometries)
            geometries << GeometryText(geometry);
        texts << QString::fromStdString(element->name) + (element->isReferenced ? "*" : "") + "{"
                + geometries.join(',') + "}";
    }
    return texts;
}

// Each layer entry as "number name: layer/datatype of each shape listed".
QString DescribeLayers(const Library &library)
{
    QStringList entries;
    for (const Layer &layer : library.layers) {
        QStringList shapes;
        for (const Geometry *geometry : layer.geometries)
            shapes << QStringLiteral("%1/%2").arg(geometry->layer).arg(DatatypeOf(geometry));
        entries << QStringLiteral("%1 %2: %3").arg(layer.number).arg(QString::fromStdString(layer.name), shapes.join(','));
    }
    return entries.join(" | ");
}

QString Describe(const Library &library)
{
    QStringList layers;
    for (const Layer &layer : library.layers)
        layers << QString::number(layer.number);
    return ElementTexts(library).join(' ') + " | layers " + layers.join(',');
}

// Checks every link of the layout by address only, so that a link to a
// released record is found without reading it: layer entries list only
// geometries of their own library on their own layer, references point at
// elements of the layout, and isReferenced tells whether something places
// the element. Returns what is wrong, or an empty text.
QString BrokenLinks(const Layout &layout)
{
    std::unordered_map<const Element *, bool> placed;
    for (const Library *library : layout.libraries)
        for (const Element *element : library->elements)
            placed.emplace(element, false);
    for (const Library *library : layout.libraries)
        for (const Element *element : library->elements)
            for (const Geometry *geometry : element->geometries)
                if (IsReference(geometry)) {
                    const Element *target = PlacedElement(geometry);
                    if (!target)
                        continue;
                    auto found = placed.find(target);
                    if (found == placed.end())
                        return "a reference of " + QString::fromStdString(element->name) + " points at a released element";
                    found->second = true;
                }
    for (const Library *library : layout.libraries) {
        std::unordered_map<const Geometry *, int16_t> geometries;
        for (const Element *element : library->elements)
            for (const Geometry *geometry : element->geometries)
                if (!IsReference(geometry))
                    geometries.emplace(geometry, geometry->layer);
        for (const Layer &layer : library->layers)
            for (const Geometry *geometry : layer.geometries) {
                auto found = geometries.find(geometry);
                if (found == geometries.end())
                    return "layer " + QString::number(layer.number) + " lists a released geometry";
                if (found->second != layer.number)
                    return "layer " + QString::number(layer.number) + " lists a geometry of another layer";
            }
        for (const Element *element : library->elements)
            if (element->isReferenced != placed.at(element))
                return "isReferenced of " + QString::fromStdString(element->name) + " is stale";
    }
    return QString();
}

} // namespace

class TestLayoutReduction : public QObject {
    Q_OBJECT

private slots:
    void keepsSelectedLayers_data();
    void keepsSelectedLayers();
    void resultDoesNotDependOnElementOrder();
    void linksAcrossLibrariesAreCleared();
    void cyclesAreWalkedOnce();
    void layoutWithoutLibraryIsLeftAlone();
    void expressionsParseOrSayWhy_data();
    void expressionsParseOrSayWhy();
    void keepsSelectedLayerDatatypePairs();
    void mapTablesParseOrSayWhy_data();
    void mapTablesParseOrSayWhy();
    void mapTableRenumbersAndNames_data();
    void mapTableRenumbersAndNames();
    void rectangleBoundariesBecomeBoxes();

private:
    // Every kind of geometry on layers 1, 2 and 3, a layer -5, the
    // hierarchy TOP -> A -> B where only B holds shapes, and an array ARR of
    // PARENT, which holds only a reference.
    static void BuildMixed(LayoutBuilder &b)
    {
        b.AddLibrary();
        b.AddLayers({1, 2, 3, -5});
        Element *leaf2 = b.AddElement("LEAF2");
        b.AddRect(leaf2, 2, 0, 0, 10, 10);
        Element *leaf13 = b.AddElement("LEAF13");
        b.AddRect(leaf13, 1, 0, 0, 10, 10);
        b.Add<PathGeometry>(leaf13, 3, {{0, 0}, {5, 5}});
        b.Add<TextGeometry>(leaf13, 1, {{1, 1}});
        b.Add<BoxGeometry>(leaf13, 3, {{0, 0}, {2, 2}});
        Element *mixed = b.AddElement("MIXED");
        b.AddRect(mixed, 1, 0, 0, 10, 10);
        b.Add<PathGeometry>(mixed, 2, {{0, 0}, {5, 5}});
        b.AddSref(mixed, leaf13, 20, 0);
        b.Add<TextGeometry>(mixed, 3, {{1, 1}});
        b.Add<BoxGeometry>(mixed, 2, {{0, 0}, {2, 2}});
        Element *parent = b.AddElement("PARENT");
        b.AddSref(parent, leaf2, 0, 0);
        Element *top = b.AddElement("TOP");
        Element *a = b.AddElement("A");
        Element *bottom = b.AddElement("B");
        b.AddSref(top, a, 100, 0);
        b.AddSref(a, bottom, 0, 100);
        b.AddRect(bottom, 1, 0, 0, 5, 5);
        b.AddRect(bottom, 2, 0, 0, 5, 5);
        b.AddRect(bottom, 3, 0, 0, 5, 5);
        Element *negative = b.AddElement("NEG");
        b.AddRect(negative, -5, 0, 0, 5, 5);
        b.AddSref(negative, nullptr, 0, 0);
        b.AddElement("EMPTY");
        Element *array = b.AddElement("ARR");
        AddAref(array, parent, 0, 0);

        Library *library = b.layout->libraries[0];
        for (Element *element : library->elements) {
            element->minX = element->minY = -7;
            element->maxX = element->maxY = 70;
        }
        library->minX = -1;
        library->minY = -2;
        library->maxX = 300;
        library->maxY = 400;
    }
};

void TestLayoutReduction::keepsSelectedLayers_data()
{
    QTest::addColumn<QVector<int>>("selected");
    QTest::addColumn<QString>("result");

    // References stay when what they place reaches a kept shape at any
    // depth: TOP keeps A, which holds only a reference to B, and ARR keeps
    // its array of PARENT.
    QTest::newRow("layer 2 of 1, 2, 3")
        << QVector<int>{2}
        << "LEAF2*{B2} MIXED{P2,X2} PARENT*{->LEAF2} TOP{->A} A*{->B} B*{B2} ARR{=>PARENT} | layers 2";
    // Every layer keeps every shape and every resolved reference.
    QTest::newRow("every layer")
        << QVector<int>{1, 2, 3, -5}
        << "LEAF2*{B2} LEAF13*{B1,P3,T1,X3} MIXED{B1,P2,->LEAF13,T3,X2} PARENT*{->LEAF2} TOP{->A} A*{->B} "
           "B*{B1,B2,B3} NEG{B-5} ARR{=>PARENT} | layers 1,2,3,-5";
    QTest::newRow("layers 1 and 3, in another order")
        << QVector<int>{3, 1}
        << "LEAF13*{B1,P3,T1,X3} MIXED{B1,->LEAF13,T3} TOP{->A} A*{->B} B*{B1,B3} | layers 1,3";
    QTest::newRow("a negative layer") << QVector<int>{-5} << "NEG{B-5} | layers -5";
    // References are on layer -1 as read, and never match.
    QTest::newRow("the layer of references") << QVector<int>{-1} << " | layers ";
    QTest::newRow("a layer nothing is on") << QVector<int>{7} << " | layers ";
    QTest::newRow("nothing") << QVector<int>{} << " | layers ";
}

void TestLayoutReduction::keepsSelectedLayers()
{
    QFETCH(QVector<int>, selected);
    QFETCH(QString, result);

    LayoutBuilder builder;
    BuildMixed(builder);
    ReduceLayoutToLayers(builder.layout, selected);

    const Library &library = *builder.layout->libraries[0];
    QCOMPARE(Describe(library), result);
    const QString broken = BrokenLinks(*builder.layout);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
    // Boxes stay those of the full layout.
    QCOMPARE(std::vector<int32_t>({library.minX, library.minY, library.maxX, library.maxY}),
             std::vector<int32_t>({-1, -2, 300, 400}));
    for (const Element *element : library.elements)
        QVERIFY(element->minX == -7 && element->minY == -7 && element->maxX == 70 && element->maxY == 70);
    // The names of the kept layers stay.
    for (const Layer &layer : library.layers)
        QCOMPARE(layer.name, "L" + std::to_string(layer.number));
}

// References run forward and backward in the element list: B is emptied and
// removed whether it comes before or after the elements that place it, and
// C, which holds only a reference to a kept shape, keeps the one to it
// whether it is judged before or after LEAF.
void TestLayoutReduction::resultDoesNotDependOnElementOrder()
{
    const std::vector<std::string> names = {"TOP", "A", "B", "C", "LEAF"};
    std::vector<int> order = {0, 1, 2, 3, 4};
    QString first;
    do {
        LayoutBuilder b;
        b.AddLibrary();
        std::unordered_map<std::string, Element *> elements;
        for (int index : order)
            elements[names[index]] = b.AddElement(names[index]);
        b.AddSref(elements["TOP"], elements["A"]);
        b.AddSref(elements["TOP"], elements["C"]);
        b.AddSref(elements["TOP"], elements["B"]);
        b.AddSref(elements["A"], elements["B"]);
        b.AddRect(elements["A"], 1, 0, 0, 1, 1);
        b.AddRect(elements["B"], 3, 0, 0, 1, 1);
        b.AddSref(elements["C"], elements["LEAF"]);
        b.AddRect(elements["LEAF"], 2, 0, 0, 1, 1);

        ReduceLayoutToLayers(b.layout, {1, 2});

        const QString broken = BrokenLinks(*b.layout);
        QVERIFY2(broken.isEmpty(), qPrintable(broken));
        QStringList texts = ElementTexts(*b.layout->libraries[0]);
        texts.sort();
        const QString result = texts.join(' ');
        if (first.isEmpty()) {
            first = result;
            QCOMPARE(first, QString("A*{B1} C*{->LEAF} LEAF*{B2} TOP{->A,->C}"));
        }
        QCOMPARE(result, first);
    } while (std::next_permutation(order.begin(), order.end()));
}

// References may point into another library. Only the first library is
// reduced; a reference elsewhere to an element removed from it becomes
// unresolved, and one from the first library into another is judged by what
// the other element reaches, through references back into the first too.
void TestLayoutReduction::linksAcrossLibrariesAreCleared()
{
    LayoutBuilder b;
    b.AddLibrary("FIRST");
    Element *gone = b.AddElement("GONE");
    b.AddRect(gone, 3, 0, 0, 1, 1);
    Element *kept = b.AddElement("KEPT");
    b.AddRect(kept, 2, 0, 0, 1, 1);
    Element *toOther = b.AddElement("TO_OTHER");
    b.AddLibrary("SECOND");
    Element *other = b.AddElement("OTHER");
    b.AddSref(other, gone);
    b.AddSref(other, kept);
    b.AddRect(other, 3, 0, 0, 1, 1);
    Element *otherLeaf = b.AddElement("OTHER_LEAF");
    b.AddRect(otherLeaf, 2, 0, 0, 1, 1);
    Element *otherUnused = b.AddElement("OTHER_UNUSED");
    b.AddRect(otherUnused, 3, 0, 0, 1, 1);
    b.AddSref(toOther, otherLeaf);
    b.AddSref(toOther, otherUnused);
    Element *toDeep = b.AddElement("TO_DEEP");
    b.AddSref(toDeep, other, 5, 5);
    b.layout->libraries[1]->elements.pop_back();
    b.layout->libraries[0]->elements.push_back(toDeep);

    ReduceLayoutToLayers(b.layout, {2});

    const QString broken = BrokenLinks(*b.layout);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
    QCOMPARE(Describe(*b.layout->libraries[0]), QString("KEPT*{B2} TO_OTHER{->OTHER_LEAF} TO_DEEP{->OTHER} | layers 2"));
    // The second library keeps its shapes and layers; only the link to the
    // removed element is cleared, and the element it placed is top-level now.
    QCOMPARE(Describe(*b.layout->libraries[1]),
             QString("OTHER*{->null,->KEPT,B3} OTHER_LEAF*{B2} OTHER_UNUSED{B3} | layers 3,2"));
    QCOMPARE(static_cast<const SrefGeometry *>(b.layout->libraries[1]->elements[0]->geometries[0])->structureName,
             std::string("GONE"));
}

// References that form cycles end the walk: a cycle that reaches a kept
// shape stays whole, one that reaches none goes whole, and an element that
// places itself holds nothing of its own.
void TestLayoutReduction::cyclesAreWalkedOnce()
{
    LayoutBuilder b;
    b.AddLibrary();
    Element *top = b.AddElement("TOP");
    Element *a = b.AddElement("A");
    Element *c = b.AddElement("C");
    Element *d = b.AddElement("D");
    Element *e = b.AddElement("E");
    Element *self = b.AddElement("SELF");
    b.AddSref(top, a);
    b.AddSref(top, d);
    b.AddSref(a, c);
    AddAref(c, a, 0, 0);
    b.AddRect(c, 1, 0, 0, 1, 1);
    b.AddSref(d, e);
    b.AddSref(e, d);
    b.AddRect(e, 3, 0, 0, 1, 1);
    b.AddSref(self, self);
    b.AddSref(top, self);

    ReduceLayoutToLayers(b.layout, {1});

    const QString broken = BrokenLinks(*b.layout);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
    QCOMPARE(Describe(*b.layout->libraries[0]), QString("TOP{->A} A*{->C} C*{=>A,B1} | layers 1"));
}

void TestLayoutReduction::layoutWithoutLibraryIsLeftAlone()
{
    LayoutBuilder b;
    ReduceLayoutToLayers(b.layout, {1});
    QVERIFY(b.layout->libraries.empty());
    ReduceLayoutToLayers(nullptr, {1});
}

void TestLayoutReduction::expressionsParseOrSayWhy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal");  // empty: refused
    QTest::addColumn<QString>("selected"); // of 1/0 5/0 5/2 9/7 10/2 10/3, or the reason
    QTest::newRow("all") << "*" << "*" << "1/0 5/0 5/2 9/7 10/2 10/3";
    QTest::newRow("a layer") << "5" << "5" << "5/0 5/2";
    QTest::newRow("a pair") << "5/0" << "5/0" << "5/0";
    QTest::newRow("a layer, any datatype") << "5/*" << "5" << "5/0 5/2";
    QTest::newRow("a list, spaces") << " 5 , 9 ,10/2 " << "5,9,10/2" << "5/0 5/2 9/7 10/2";
    QTest::newRow("ranges") << "1-9/0-2" << "1-9/0-2" << "1/0 5/0 5/2";
    QTest::newRow("any layer, one datatype") << "*/2" << "*/2" << "5/2 10/2";
    QTest::newRow("empty") << "  " << "" << "at character 3: the expression is empty";
    QTest::newRow("a word") << "metal1" << "" << "at character 1: a layer number or * expected";
    QTest::newRow("trailing comma") << "5," << "" << "at character 3: a layer number or * expected";
    QTest::newRow("missing comma") << "5 9" << "" << "at character 3: ',' expected";
    QTest::newRow("empty range") << "9-5" << "" << "at character 4: the range 9-5 is empty";
    QTest::newRow("too large") << "40000" << "" << "at character 6: layer number out of range (-32768 to 32767)";
    QTest::newRow("negative layers") << "-5,-9--7/-1" << "-5,-9--7/-1" << "";
    QTest::newRow("bad datatype") << "5/x" << "" << "at character 3: a datatype number or * expected";
}

void TestLayoutReduction::expressionsParseOrSayWhy()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);
    QFETCH(QString, selected);
    QString problem;
    const LayerExpression expression = LayerExpression::Parse(text, &problem);
    if (normal.isEmpty()) {
        QVERIFY(expression.IsEmpty());
        QCOMPARE(problem, selected);
        return;
    }
    QCOMPARE(problem, QString());
    QCOMPARE(expression.Text(), normal);
    QCOMPARE(LayerExpression::Parse(normal, &problem).Text(), normal);
    QStringList chosen;
    const std::pair<int, int> pairs[] = {{1, 0}, {5, 0}, {5, 2}, {9, 7}, {10, 2}, {10, 3}};
    for (const auto &pair : pairs)
        if (expression.Selects(pair.first, pair.second))
            chosen << QStringLiteral("%1/%2").arg(pair.first).arg(pair.second);
    QCOMPARE(chosen.join(' '), selected);
}

// By layer and datatype: of layer 3, only datatype 0 stays (a text by its
// text type, a box by its box type); its layer entry keeps only those, and
// a reference stays while what it places keeps a shape.
void TestLayoutReduction::keepsSelectedLayerDatatypePairs()
{
    LayoutBuilder b;
    b.AddLibrary();
    Element *leaf = b.AddElement("LEAF");
    b.AddRect(leaf, 3, 0, 0, 1, 1)->dataType = 1;
    Element *top = b.AddElement("TOP");
    b.AddRect(top, 3, 0, 0, 2, 2);
    b.AddRect(top, 3, 0, 0, 3, 3)->dataType = 1;
    b.Add<TextGeometry>(top, 3, {{1, 1}})->textType = 0;
    b.Add<BoxGeometry>(top, 3, {{0, 0}, {1, 1}})->boxType = 2;
    b.AddRect(top, 4, 0, 0, 1, 1);
    b.AddSref(top, leaf);

    QString problem;
    ReduceLayoutToSelection(b.layout, LayerExpression::Parse(QStringLiteral("3/0"), &problem));

    const QString broken = BrokenLinks(*b.layout);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
    QCOMPARE(Describe(*b.layout->libraries[0]), QString("TOP{B3,T3} | layers 3"));
    QCOMPARE(b.layout->libraries[0]->layers[0].geometries.size(), size_t(2));

    // By the layer alone all of layer 3 stays, and so does the reference.
    LayoutBuilder whole;
    whole.AddLibrary();
    Element *wholeLeaf = whole.AddElement("LEAF");
    whole.AddRect(wholeLeaf, 3, 0, 0, 1, 1)->dataType = 1;
    Element *wholeTop = whole.AddElement("TOP");
    whole.AddRect(wholeTop, 3, 0, 0, 2, 2)->dataType = 5;
    whole.AddSref(wholeTop, wholeLeaf);
    ReduceLayoutToSelection(whole.layout, LayerExpression::Parse(QStringLiteral("3"), &problem));
    QCOMPARE(Describe(*whole.layout->libraries[0]), QString("LEAF*{B3} TOP{B3,->LEAF} | layers 3"));
}

void TestLayoutReduction::mapTablesParseOrSayWhy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal"); // empty: refused
    QTest::addColumn<QString>("problem");
    QTest::newRow("renumber pair") << "5/0->7/1" << "5/0 -> 7/1" << "";
    QTest::newRow("layer, name, spaces") << " 5 -> 7 \"Metal 1\" ;3 \"Poly\"" << "5 -> 7 \"Metal 1\"; 3 \"Poly\"" << "";
    QTest::newRow("escapes in a name") << "1 \"a\\\"b\\\\\"" << "1 \"a\\\"b\\\\\"" << "";
    QTest::newRow("negative, trailing ;") << "-2 -> -3/4;" << "-2 -> -3/4" << "";
    QTest::newRow("empty") << " " << "" << "at character 2: the table is empty";
    QTest::newRow("neither target nor name") << "5" << "" << "at character 2: '->' or a name in double quotes expected";
    QTest::newRow("no target") << "5 -> \"x\"" << "" << "at character 6: a target layer number expected";
    QTest::newRow("open name") << "5 \"x" << "" << "at character 5: the name has no closing quote";
    QTest::newRow("bad escape") << "5 \"\\n\"" << "" << "at character 5: only \\\" and \\\\ may follow a backslash in a name";
    QTest::newRow("out of range") << "5 -> 40000" << "" << "at character 11: layer number out of range (-32768 to 32767)";
    QTest::newRow("no separator") << "5 -> 6 7 -> 8" << "" << "at character 8: ';' expected";
}

void TestLayoutReduction::mapTablesParseOrSayWhy()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);
    QFETCH(QString, problem);
    QString said;
    const LayerMapping mapping = LayerMapping::Parse(text, &said);
    QCOMPARE(mapping.Text(), normal);
    QCOMPARE(said, problem);
    if (!normal.isEmpty())
        QCOMPARE(LayerMapping::Parse(normal, nullptr).Text(), normal);
}

// Layers 1 (datatypes 0 and 1, a text of type 0) and 2 (a box of type 3),
// named L1 and L2, and an empty entry 9; then the table.
void TestLayoutReduction::mapTableRenumbersAndNames_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("layers");
    QTest::newRow("a pair moves, keeps its entry's name when others stay")
        << "1/1 -> 5/1" << "1 L1: 1/0,1/0 | 5 L1: 5/1 | 2 L2: 2/3 | 9 L9: ";
    QTest::newRow("a layer moves, each datatype kept")
        << "1 -> 4" << "4 L1: 4/0,4/1,4/0 | 2 L2: 2/3 | 9 L9: ";
    QTest::newRow("a layer to one pair") << "1 -> 4/7" << "4 L1: 4/7,4/7,4/7 | 2 L2: 2/3 | 9 L9: ";
    QTest::newRow("swap: all rows at once, names follow the shapes")
        << "1 -> 2; 2 -> 1" << "2 L1: 2/0,2/1,2/0 | 1 L2: 1/3 | 9 L9: ";
    QTest::newRow("merge into an existing layer keeps its name")
        << "2 -> 1" << "1 L1: 1/0,1/1,1/0,1/3 | 9 L9: ";
    QTest::newRow("first matching row wins") << "1/0 -> 6; 1 -> 7" << "6 L1: 6/0,6/0 | 7 L1: 7/1 | 2 L2: 2/3 | 9 L9: ";
    QTest::newRow("names only, on the target of a move")
        << "2 \"Poly\"; 1 -> 3 \"Metal\"" << "3 Metal: 3/0,3/1,3/0 | 2 Poly: 2/3 | 9 L9: ";
    QTest::newRow("a row matching nothing") << "8 -> 1" << "1 L1: 1/0,1/1,1/0 | 2 L2: 2/3 | 9 L9: ";
}

void TestLayoutReduction::mapTableRenumbersAndNames()
{
    QFETCH(QString, table);
    QFETCH(QString, layers);
    LayoutBuilder b;
    b.AddLibrary();
    b.AddLayers({1, 2, 9});
    Element *top = b.AddElement("TOP");
    b.AddRect(top, 1, 0, 0, 1, 1);
    b.AddRect(top, 1, 0, 0, 2, 2)->dataType = 1;
    b.Add<TextGeometry>(top, 1, {{1, 1}});
    b.Add<BoxGeometry>(top, 2, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}})->boxType = 3;
    Element *leaf = b.AddElement("LEAF");
    b.AddSref(top, leaf);

    QString problem;
    const LayerMapping mapping = LayerMapping::Parse(table, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    mapping.ApplyTo(b.layout);
    QCOMPARE(DescribeLayers(*b.layout->libraries[0]), layers);
    const QString broken = BrokenLinks(*b.layout);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
    // The reference has no layer to move.
    QCOMPARE(top->geometries.back()->layer, int16_t(-1));
}

// Only closed axis-aligned rectangles of some extent become boxes, in any
// library; the box keeps layer, datatype, points and properties, and the
// index lists it in place of the boundary.
void TestLayoutReduction::rectangleBoundariesBecomeBoxes()
{
    LayoutBuilder b;
    b.AddLibrary();
    Element *top = b.AddElement("TOP");
    BoundaryGeometry *rect = b.AddRect(top, 1, 0, 0, 4, 2);
    rect->dataType = 6;
    rect->properties = {{1, "net"}};
    b.Add<BoundaryGeometry>(top, 1, {{0, 0}, {0, 3}, {3, 3}, {3, 0}, {0, 0}}); // clockwise, vertical first
    b.Add<BoundaryGeometry>(top, 2, {{0, 0}, {4, 0}, {4, 0}, {0, 0}, {0, 0}}); // no height
    b.Add<BoundaryGeometry>(top, 2, {{0, 0}, {4, 0}, {5, 2}, {0, 2}, {0, 0}}); // slanted side
    b.Add<BoundaryGeometry>(top, 2, {{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 1}}); // not closed
    b.Add<BoundaryGeometry>(top, 2, {{0, 0}, {4, 0}, {4, 2}, {0, 0}}); // triangle
    b.Add<PathGeometry>(top, 2, {{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}});
    b.AddLibrary("SECOND");
    Element *other = b.AddElement("OTHER");
    b.AddRect(other, 3, -5, -5, 5, 5);

    QCOMPARE(ConvertRectanglesToBoxes(b.layout), size_t(3));
    QCOMPARE(Describe(*b.layout->libraries[0]), QString("TOP{X1,X1,B2,B2,B2,B2,P2} | layers 1,2"));
    QCOMPARE(Describe(*b.layout->libraries[1]), QString("OTHER{X3} | layers 3"));
    const auto *box = static_cast<const BoxGeometry *>(top->geometries[0]);
    QCOMPARE(box->boxType, int16_t(6));
    QVERIFY(box->madeFromBoundary);
    QCOMPARE(box->points.size(), size_t(5));
    QCOMPARE(box->points[2].x, 4);
    QCOMPARE(box->properties.size(), size_t(1));
    QCOMPARE(QString::fromStdString(box->properties[0].value), QString("net"));
    QCOMPARE(b.layout->libraries[0]->layers[0].geometries[0], top->geometries[0]);
    const QString broken = BrokenLinks(*b.layout);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
}

QTEST_GUILESS_MAIN(TestLayoutReduction)
#include "tst_LayoutReduction.moc"
