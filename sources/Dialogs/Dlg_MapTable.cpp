/*
 * Lets the user edit a layer mapping as text rows and turns the rows back into a LayerMapping on
 * OK. The constructor fills the table through AddRow(), and accept() reads each row with
 * CellText() and LayerMapping::ParseLayer(). The member `mapping` is replaced only when every row
 * has passed, so a refused or cancelled dialog leaves it as it was given.
 */
#include "Dlg_MapTable.h"

#include "DialogParts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A negative datatype means that only a layer was given: (5, -1) becomes "5", while (5, 0) becomes
// "5/0".
QString LayerText(int layer, int datatype)
{
    return datatype < 0 ? QString::number(layer) : QStringLiteral("%1/%2").arg(layer).arg(datatype);
}

QString CellText(const QTableWidget *table, int row, int column)
{
    // item() is null for a cell that holds no item, which is read as empty text.
    const QTableWidgetItem *cell = table->item(row, column);
    return cell ? cell->text() : QString();
}

} // namespace

Dlg_MapTable::Dlg_MapTable(const LayerMapping &mapping, const QStringList &inputLayers)
    : QDialog(nullptr),
      mapping(mapping)
{
    setWindowTitle(tr("Map Layers: Table"));
    resize(420, 400);
    auto *box = new QVBoxLayout(this);
    box->addWidget(new QLabel(tr("Each row renumbers a layer (5) or a layer/datatype (5/0) and/or names it:"), this));

    rowsTable = new QTableWidget(0, 3, this);
    rowsTable->setHorizontalHeaderLabels({tr("From"), tr("To"), tr("Name")});
    rowsTable->horizontalHeader()->setStretchLastSection(true);
    rowsTable->verticalHeader()->hide();
    for (const LayerMapping::Row &row : mapping.rows)
        AddRow(LayerText(row.fromLayer, row.fromDatatype),
               row.renumbers ? LayerText(row.toLayer, row.toDatatype) : QString(), row.name);
    // Offered rows have neither a target nor a name, so those the user leaves untouched are
    // dropped again by accept().
    if (mapping.rows.isEmpty())
        for (const QString &layer : inputLayers)
            AddRow(layer, QString(), QString());
    box->addWidget(rowsTable);

    auto *editRow = new QHBoxLayout;
    auto *addButton = new QPushButton(tr("Add row"), this);
    auto *removeButton = new QPushButton(tr("Remove row"), this);
    editRow->addWidget(addButton);
    editRow->addWidget(removeButton);
    editRow->addStretch(1);
    box->addLayout(editRow);
    connect(addButton, &QPushButton::clicked, this, [this] {
        AddRow(QString(), QString(), QString());
        rowsTable->setCurrentCell(rowsTable->rowCount() - 1, 0);
    });
    connect(removeButton, &QPushButton::clicked, this, [this] {
        if (rowsTable->currentRow() >= 0)
            rowsTable->removeRow(rowsTable->currentRow());
    });

    problemLabel = AddProblemLabel(this, box);
    AddOkCancel(this, box);
}

void Dlg_MapTable::AddRow(const QString &from, const QString &to, const QString &name)
{
    const int row = rowsTable->rowCount();
    rowsTable->insertRow(row);
    rowsTable->setItem(row, 0, new QTableWidgetItem(from));
    rowsTable->setItem(row, 1, new QTableWidgetItem(to));
    rowsTable->setItem(row, 2, new QTableWidgetItem(name));
}

void Dlg_MapTable::accept()
{
    // Collected apart from `mapping`, because a later row may still be refused.
    LayerMapping accepted;
    for (int i = 0; i < rowsTable->rowCount(); ++i) {
        const QString from = CellText(rowsTable, i, 0).trimmed();
        const QString to = CellText(rowsTable, i, 1).trimmed();
        const QString name = CellText(rowsTable, i, 2);
        // Such a row is skipped before its From is parsed, so even unreadable text there does not
        // stop OK.
        if (to.isEmpty() && name.isEmpty())
            continue;
        LayerMapping::Row row;
        QString problem;
        bool ok = LayerMapping::ParseLayer(from, &row.fromLayer, &row.fromDatatype, &problem);
        QString column = tr("From");
        if (ok && !to.isEmpty()) {
            row.renumbers = true;
            column = tr("To");
            ok = LayerMapping::ParseLayer(to, &row.toLayer, &row.toDatatype, &problem);
        }
        if (!ok) {
            // Rows are counted from 1 in the message, from 0 in the table.
            Refuse(problemLabel, tr("Row %1, %2: %3").arg(i + 1).arg(column, problem));
            rowsTable->setCurrentCell(i, column == tr("From") ? 0 : 1);
            return;
        }
        // The name is kept as typed, spaces included, unlike From and To.
        row.names = !name.isEmpty();
        row.name = name;
        accepted.rows.append(row);
    }
    mapping = accepted;
    QDialog::accept();
}
