#pragma once

#include "AbstractLayoutReader.h"
#include "LayoutLibraryApi.h"

#include <vector>

struct Element;
struct Geometry;
struct Library;

namespace gds {
struct Record;
}

// Reads a GDSII stream file into the layout model: libraries, structures as
// elements, boundaries, paths, texts, boxes, structure and array references
// as geometries. Records outside that subset, and records out of their place,
// are skipped; see GdsRecords.h for the table of actions and conditions.
class GDSIIBinaryReader : public AbstractLayoutReader {
public:
    ~GDSIIBinaryReader() override;

    // "gds" or "gdsii", in any case, optionally followed by ".gz".
    bool CanRead(const std::wstring &fileName) override;
    bool Read(Layout *layout) override;
    static bool IsGdsName(const std::wstring &fileName);

    // Makes Read report its progress to `callback` (may be null), stop when
    // the callback answers false, and fail when the file ends before the
    // size it had when Read opened it (the file was cut short meanwhile).
    // Both failures return before the layout is finalized.
    void WatchProgress(ReadProgressCallback callback, void *context);

    // What is being built at each level; none of them owns anything.
    Library *currentLibrary = nullptr;
    Element *currentElement = nullptr;
    Geometry *currentGeometry = nullptr;

private:
    void Dispatch(const gds::Record &record);
    void FlushPendingGeometries();
    template <class Kind> void CreateGeometry();

    // The actions of the record table, applied once its conditions hold.
    void Skip(const gds::Record &) {}
    void BeginLibrary(const gds::Record &record);
    void SetLibraryName(const gds::Record &record);
    void SetUnits(const gds::Record &record);
    void EndLibrary(const gds::Record &record);
    void BeginElement(const gds::Record &record);
    void SetElementName(const gds::Record &record);
    void EndElement(const gds::Record &record);
    void CreateBoundary(const gds::Record &record);
    void CreatePath(const gds::Record &record);
    void CreateSref(const gds::Record &record);
    void CreateAref(const gds::Record &record);
    void CreateText(const gds::Record &record);
    void CreateBox(const gds::Record &record);
    void SetLayer(const gds::Record &record);
    void SetDataType(const gds::Record &record);
    void SetWidth(const gds::Record &record);
    void ReadXY(const gds::Record &record);
    void EndGeometry(const gds::Record &record);
    void SetStructureName(const gds::Record &record);
    void SetColumnsAndRows(const gds::Record &record);
    void SetTextType(const gds::Record &record);
    void SetPresentation(const gds::Record &record);
    void SetString(const gds::Record &record);
    void SetStrans(const gds::Record &record);
    void SetMagnification(const gds::Record &record);
    void SetAngle(const gds::Record &record);
    void SetPathType(const gds::Record &record);
    void AddProperty(const gds::Record &record);
    void SetPropertyValue(const gds::Record &record);
    void SetBoxType(const gds::Record &record);
    void SetBeginExtension(const gds::Record &record);
    void SetEndExtension(const gds::Record &record);

    // Geometries of the current element, moved into it when it ends (or the
    // file does), so each element's list is allocated once at its exact size.
    std::vector<Geometry *> pendingGeometries;
    // Whether the read made any structure or array reference.
    bool madeReference = false;
    // Whether the last property of the current geometry waits for its
    // PROPVALUE; a value without an attribute before it is skipped.
    bool propertyAwaitsValue = false;

    bool watched = false;
    ReadProgressCallback progress = nullptr;
    void *progressContext = nullptr;
};
