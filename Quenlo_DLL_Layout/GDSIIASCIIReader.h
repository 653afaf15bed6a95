#pragma once

#include "AbstractLayoutReader.h"

struct Element;
struct Geometry;
struct Library;

// Reader for the GDSII text form. Never chosen: it takes no file name, and
// reading always fails.
class GDSIIASCIIReader : public AbstractLayoutReader {
public:
    bool CanRead(const std::wstring &fileName) override;
    bool Read(Layout *layout) override;

    Library *currentLibrary = nullptr;
    Element *currentElement = nullptr;
    Geometry *currentGeometry = nullptr;
};
