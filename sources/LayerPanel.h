#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

class LayoutViewer;
class QListWidget;
class QListWidgetItem;
class QToolButton;
struct Library;

// The viewer's layer panel: one row per layer/datatype pair of the library
// on show, with its colour and stipple, "layer/datatype" and the layer's
// name, and a check box that shows or hides it. The row's menu has "Show
// only this" and "Show all"; the cursor over a row draws that pair solid.
// Hiding a pair turns layer colours on, the drawing that hides pairs.
class LayerPanel : public QWidget {
    Q_OBJECT
public:
    LayerPanel(LayoutViewer *viewer, QWidget *parent = nullptr);

    QListWidget *list = nullptr;
    QToolButton *showAllButton = nullptr;

    // Lists the pairs of `library` (null: none), keeping what is hidden.
    void List(const Library *library);
    const Library *Listed() const { return listed; }
    // Shows only the pair of `row`; all pairs.
    void ShowOnly(int row);
    void ShowAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnItemChanged(QListWidgetItem *item);
    void ApplyHidden();
    void OnContextMenu(const QPoint &at);

    LayoutViewer *viewer;
    const Library *listed = nullptr;
    bool filling = false;
};
