#pragma once

#include "AbstractLayoutReader.h"

struct Element;
struct Geometry;
struct Library;

// Reader for ".msk" files: the format is recognised by name, but reading it
// is not supported, so every read fails.
class MSKReader : public AbstractLayoutReader {
public:
    bool CanRead(const std::wstring &fileName) override;
    bool Read(Layout *layout) override;

    Library *currentLibrary = nullptr;
    Element *currentElement = nullptr;
    Geometry *currentGeometry = nullptr;
};
