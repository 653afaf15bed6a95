#pragma once

#include <QTreeWidget>

class LayoutViewer;
struct Element;
struct Layout;

// The viewer's cell tree: each library of the layout, its top cells under
// it, and under each cell the cells it places (filled in as a row is
// opened, so a deep or wide hierarchy costs only what is looked at).
// Choosing a cell draws it alone as the top; choosing the first library
// draws all its top cells again.
class CellTree : public QTreeWidget {
    Q_OBJECT
public:
    CellTree(LayoutViewer *viewer, QWidget *parent = nullptr);

    void List(const Layout *layout);
    const Layout *Listed() const { return listed; }
    // The row of `cell` among the rows now in the tree; null for none.
    QTreeWidgetItem *RowOf(const Element *cell) const;

private:
    void AddCell(QTreeWidgetItem *parent, const Element *cell);
    void OnExpanded(QTreeWidgetItem *item);
    void OnChosen(QTreeWidgetItem *item);

    LayoutViewer *viewer;
    const Layout *listed = nullptr;
};
