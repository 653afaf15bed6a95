/*
 * Fills a two-column table from a vector of layers and copies edited names back on OK. A row
 * number and an index into that vector are the same thing, and this is the only link between a
 * cell and its layer. The table must therefore stay unsorted, and the vector must keep its order
 * while the dialog is open.
 */
#include "Dlg_Map.h"

#include "Layout.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

std::vector<Layer> *LayersOf(Layout *layout)
{
    // The order of the tests matters: front() may not be called on an empty list. The pointer
    // returned leads into the library itself, so writing through it changes the layout.
    if (!layout || layout->libraries.empty() || !layout->libraries.front())
        return nullptr;
    return &layout->libraries.front()->layers;
}

} // namespace

Dlg_Map::Dlg_Map(Layout *layout)
    : QDialog(nullptr),
      layout(layout)
{
    setWindowTitle(tr("Map Layers"));
    resize(300, 400);
    auto *box = new QVBoxLayout(this);

    layersTable = new QTableWidget(this);
    layersTable->resize(280, 400);
    layersTable->setColumnCount(2);
    layersTable->setColumnWidth(0, 50);
    layersTable->setColumnWidth(1, 200);
    layersTable->verticalHeader()->hide();

    const QString headers[] = {tr("Layer"), tr("Name")};
    for (int column = 0; column < 2; ++column) {
        auto *header = new QTableWidgetItem(headers[column]);
        header->setToolTip(headers[column]);
        header->setTextAlignment(Qt::AlignCenter);
        layersTable->setHorizontalHeaderItem(column, header);
    }

    if (const std::vector<Layer> *layers = LayersOf(layout)) {
        // The rows must exist before they are filled, because setItem() ignores a cell outside the
        // table.
        layersTable->setRowCount(static_cast<int>(layers->size()));
        for (int row = 0; row < static_cast<int>(layers->size()); ++row) {
            const Layer &layer = (*layers)[row];
            auto *number = new QTableWidgetItem(QString::number(layer.number));
            number->setTextAlignment(Qt::AlignCenter);
            number->setFlags(number->flags() & ~Qt::ItemIsEditable);
            layersTable->setItem(row, 0, number);
            layersTable->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(layer.name)));
        }
    }
    box->addWidget(layersTable);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &Dlg_Map::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &Dlg_Map::reject);
    box->addWidget(buttons);
}

void Dlg_Map::accept()
{
    if (std::vector<Layer> *layers = LayersOf(layout)) {
        // The list is fetched again here and may differ in length from the table: with 5 rows and
        // 3 layers only rows 0 to 2 are stored.
        const int rows = std::min(layersTable->rowCount(), static_cast<int>(layers->size()));
        for (int row = 0; row < rows; ++row) {
            const QTableWidgetItem *cell = layersTable->item(row, 1);
            // item() gives null for a cell that holds no item; its layer keeps its name.
            if (!cell)
                continue;
            Layer &layer = (*layers)[row];
            // Compared with the text as shown, not as bytes: a stored name
            // that is not valid UTF-8 is shown with replacement characters,
            // and must not be overwritten with them unless the user edits it.
            if (cell->text() != QString::fromStdString(layer.name))
                layer.name = cell->text().toStdString();
        }
    }
    QDialog::accept();
}
