/*
 * The constructor assembles the whole box: a row with the logo beside the name, version, build
 * stamp and text, and below it the OK button. Nothing is read back from the widgets, so a caller
 * has no choice to collect after closing.
 */
#include "Dlg_About.h"

#include "Version.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// QT_VERSION_STR is a string literal joined to its neighbours at compile time, so the text names
// the Qt version built against, not the one loaded at run time.
const QString AboutText = QStringLiteral(
    "<b>Quenlo Layout Flow Workbench</b> (Quenlo) is open-source software for building and running "
    "flows on integrated-circuit layouts. It is written in C++ and built with Qt " QT_VERSION_STR ".<br><br>"
    "Persons who are involved in development:"
    "<ul>"
    "<li><b>Layout methodology consultants</b> - consultant<br>Quenlo project, physical design group</li>"
    "<li><b>Process technology consultants</b> - consultant<br>Quenlo project, technology files group</li>"
    "<li><b>Verification consultants</b> - consultant<br>Quenlo project, verification group</li>"
    "<li><b>Quenlo core team</b> - developer<br>Quenlo project, software development</li>"
    "</ul>");

} // namespace

// The stamp changes only when this source file is recompiled; an incremental build that leaves it
// alone keeps the old date and time.
QString Dlg_About::BuildDate()
{
    return QStringLiteral(__DATE__);
}

QString Dlg_About::BuildTime()
{
    return QStringLiteral(__TIME__);
}

Dlg_About::Dlg_About(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("About Quenlo"));

    auto *outer = new QVBoxLayout(this);
    // No margin here lets the logo reach the dialog's edge; the text and button layouts bring
    // their own 10 pixels.
    outer->setContentsMargins(0, 0, 0, 0);

    auto *top = new QHBoxLayout;
    top->setAlignment(Qt::AlignBottom);
    outer->addLayout(top);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    // If the image cannot be loaded, the pixmap is null and the label stays blank, with the rest
    // of the dialog unaffected.
    logo->setPixmap(QPixmap::fromImage(QImage(QStringLiteral(":/dialogs/logo.png"))));
    top->addWidget(logo);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(10, 10, 10, 10);
    top->addLayout(texts);

    auto *name = new QLabel(QStringLiteral("Quenlo"), this);
    QFont nameFont(name->font().family(), 24, 75);
    name->setFont(nameFont);
    texts->addWidget(name);

    texts->addWidget(new QLabel(QStringLiteral("Quenlo version %1").arg(QLatin1String(QuenloVersionText)), this));
    texts->addWidget(new QLabel(QStringLiteral("Built on %1 %2").arg(BuildDate(), BuildTime()), this));

    auto *about = new QTextEdit(this);
    about->setReadOnly(true);
    // With the height fixed, longer text scrolls instead of stretching the dialog.
    about->setFixedHeight(235);
    about->setHtml(AboutText);
    texts->addWidget(about);

    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(10, 10, 10, 10);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    bottom->addWidget(buttons);
    outer->addLayout(bottom);
}
