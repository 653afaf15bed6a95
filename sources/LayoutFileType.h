#pragma once

#include <QString>

// The label an Import item shows for its layout file, from the file name's
// last suffix regardless of case: "GDSII" for gds and gdsii, "MSK" for msk,
// "???" for anything else. It only names the file; whether the layout
// library can read it is decided there (by a case-sensitive extension).
QString LayoutFileTypeLabel(const QString &layoutFilePath);
