/*
 * Turns a GDSII stream, plain or gzip-compressed, into libraries, elements and geometries added to
 * a layout. CanRead stores the name; Read then picks a byte source, pulls records one by one and
 * hands them to Dispatch, which runs an action only when the current library, element and geometry
 * allow it. Those three pointers are the state the actions share. New geometries wait in
 * pendingGeometries until their element ends, and references stay plain names until FinalizeLayout
 * runs after the last record.
 */
#include "GDSIIBinaryReader.h"

#include "GdsRecordSource.h"
#include "GdsRecords.h"
#include "GzipByteSource.h"
#include "Layout.h"
#include "LayoutOperations.h"
#include "ReadFailure.h"
#include "StreamByteSource.h"

#include <memory>

using gds::Record;

// The current element belongs to the layout, so if an exception leaves Read with geometries still
// pending, the layout must outlive the reader. After a Read that returned, the list is empty and
// nothing is touched.
GDSIIBinaryReader::~GDSIIBinaryReader()
{
    // Geometries made but not yet handed over (a read cut short) still
    // belong to the layout.
    FlushPendingGeometries();
}

bool GDSIIBinaryReader::CanRead(const std::wstring &name)
{
    fileName = name;
    return IsGdsName(fileName);
}

bool GDSIIBinaryReader::IsGdsName(const std::wstring &name)
{
    // Layouts travel gzip-compressed too: chip.gds.gz.
    const std::wstring plain = WithoutCompressedSuffix(name);
    // CHIP.GDS.GZ loses its suffix and matches, and so does a bare gds. Only one suffix is taken
    // off, so chip.gds.gz.gz is refused.
    return HasExtension(plain, L"gds") || HasExtension(plain, L"gdsii");
}

bool GDSIIBinaryReader::Read(Layout *target)
{
    if (!target)
        return false;
    layout = target;
    // Has to be taken before the first record adds a library. A layout that already held some is
    // finalized like one with references, even when this file makes none.
    const bool startedEmpty = layout->libraries.empty();
    if (!OpenStream())
        return false;

    uint64_t totalBytes = 0; // 0: not known
    if (watched) {
        // The size of the file as opened; it may shrink while it is read. A
        // stream that cannot tell its size (a pipe) is read to its end.
        stream.seekg(0, std::ios::end);
        const auto size = stream.tellg();
        if (size >= 0 && stream) {
            stream.seekg(0, std::ios::beg);
            totalBytes = static_cast<uint64_t>(size);
        }
        // A failed seek leaves the stream in a failed state, in which the read below would deliver
        // nothing.
        stream.clear();
    }
    // The first bytes tell a compressed file, whatever its name; they are
    // handed to the source, so a pipe needs no seeking back.
    unsigned char magic[2] = {};
    stream.read(reinterpret_cast<char *>(magic), sizeof magic);
    const size_t magicSize = static_cast<size_t>(stream.gcount());
    std::unique_ptr<ByteSource> bytes;
    if (magicSize == 2 && StartsGzip(magic))
        bytes = std::make_unique<GzipByteSource>(stream, magic, magicSize);
    else
        bytes = std::make_unique<StreamByteSource>(stream, magic, magicSize);

    gds::RecordSource source(*bytes);
    if (watched) {
        if (progress && !progress(progressContext, 0, totalBytes)) {
            SetReadFailure("the read was cancelled");
            return false;
        }
        source.WatchProgress(progress, progressContext, totalBytes);
    }
    // Every GDSII stream starts with its HEADER record. A file that ends
    // before a whole record header is read as far as it goes, as any file
    // cut short: an empty layout.
    const int firstType = source.PeekType();
    if (firstType >= 0 && firstType != static_cast<int>(gds::RecordType::HEADER)) {
        SetReadFailure(Quoted(fileName) + " is not a GDSII stream file: no GDSII header");
        return false;
    }
    Record record;
    // Next answers false at the plain end as well as after a cancel or a source error, so the
    // checks below tell them apart. Libraries already read stay in the layout when one of these
    // checks fails the read.
    while (source.Next(record))
        Dispatch(record);
    FlushPendingGeometries();
    std::vector<Geometry *>().swap(pendingGeometries); // its capacity is not needed any more
    if (source.Cancelled()) {
        SetReadFailure("the read was cancelled");
        return false;
    }
    if (!source.SourceError().empty()) {
        SetReadFailure(Quoted(fileName) + ": " + source.SourceError() + ", after " +
                       std::to_string(source.RecordsEnd()) + " bytes of layout data");
        return false;
    }
    // With an unknown size totalBytes is 0 and no count is below it, so a pipe never fails here.
    if (watched && source.ReachedEndOfStream() && source.BytesRead() < totalBytes) {
        SetReadFailure(Quoted(fileName) + " was cut short while it was read: " + std::to_string(source.BytesRead()) +
                       " of its " + std::to_string(totalBytes) + " bytes could be read");
        return false;
    }

    stream.close();
    layout->fileType = 1;
    std::string unresolved;
    if (!FinalizeLayout(*layout, madeReference || !startedEmpty, &unresolved)) {
        SetReadFailure(Quoted(fileName) + ": a reference names the structure '" + unresolved +
                       "', which is not in the file");
        return false;
    }
    return true;
}

void GDSIIBinaryReader::WatchProgress(ReadProgressCallback callback, void *context)
{
    // Set even for a null callback, since the check for a file cut short depends on this flag.
    // Read looks at it, so the call has to come first.
    watched = true;
    progress = callback;
    progressContext = context;
}

void GDSIIBinaryReader::Dispatch(const Record &record)
{
    using namespace gds;
    // The open levels as bits. Inside a geometry of an element all three are set, so a row that
    // needs E and refuses G is passed over there but runs between two geometries.
    const unsigned state = (currentLibrary ? L : 0u) | (currentElement ? E : 0u) | (currentGeometry ? G : 0u);
    switch (record.type) {
#define QUENLO_GDS_DISPATCH(code, name, needs, refuses, onlyKind, action)                          \
    case code:                                                                                \
        if ((state & static_cast<unsigned>(needs)) == static_cast<unsigned>(needs)             \
            && (state & static_cast<unsigned>(refuses)) == 0                                  \
            && (static_cast<int>(onlyKind) == 0 || currentGeometry->kind == static_cast<int>(onlyKind))) \
            action(record);                                                                   \
        break;
        // Each table row becomes one case. A row limited to a kind must also need G, because the
        // kind is read through currentGeometry and only the needs test before it rules out null.
        QUENLO_GDS_RECORDS(QUENLO_GDS_DISPATCH)
#undef QUENLO_GDS_DISPATCH
    default:
        break;
    }
}

void GDSIIBinaryReader::FlushPendingGeometries()
{
    if (pendingGeometries.empty())
        return;
    bool handedOver = false;
    if (currentElement && currentElement->geometries.empty()) {
        // The usual case: the pending list becomes the element's, with no
        // copy, so a large element never holds its pointers twice.
        currentElement->geometries.swap(pendingGeometries);
        return;
    }
    if (currentElement) {
        try {
            auto &list = currentElement->geometries;
            // Should the list fail to grow, it is left as it was, so freeing the pending
            // geometries below leaves no dangling pointers in the element.
            list.insert(list.end(), pendingGeometries.begin(), pendingGeometries.end());
            handedOver = true;
        } catch (...) {
            // Out of memory: the geometries cannot be listed, so free them.
        }
    }
    if (!handedOver)
        for (Geometry *geometry : pendingGeometries)
            DeleteGeometry(geometry);
    pendingGeometries.clear();
}

template <class Kind> void GDSIIBinaryReader::CreateGeometry()
{
    // Held by a smart pointer until listed, so a failing push_back leaks nothing.
    auto geometry = std::make_unique<Kind>();
    pendingGeometries.push_back(geometry.get());
    currentGeometry = geometry.release();
    // A PROPATTR left without its value must not carry over: SetPropertyValue would call back() on
    // the new geometry's empty property list.
    propertyAwaitsValue = false;
}

void GDSIIBinaryReader::BeginLibrary(const Record &)
{
    auto library = std::make_unique<Library>();
    layout->libraries.push_back(library.get());
    currentLibrary = library.release();
}

void GDSIIBinaryReader::SetLibraryName(const Record &record)
{
    currentLibrary->name = record.String();
}

void GDSIIBinaryReader::SetUnits(const Record &record)
{
    // Two 8-byte reals. With database units of 1 nm and user units of 1 micron they are 0.001 and
    // 1e-9.
    record.Real8(0, currentLibrary->dbUnitInUserUnits);
    record.Real8(8, currentLibrary->dbUnitInMeters);
}

void GDSIIBinaryReader::EndLibrary(const Record &)
{
    currentLibrary = nullptr;
}

void GDSIIBinaryReader::BeginElement(const Record &)
{
    auto element = std::make_unique<Element>();
    currentLibrary->elements.push_back(element.get());
    currentElement = element.release();
}

void GDSIIBinaryReader::SetElementName(const Record &record)
{
    currentElement->name = record.String();
}

void GDSIIBinaryReader::EndElement(const Record &)
{
    // The order matters: the flush needs currentElement, and would delete the geometries if it
    // were cleared first; the box is computed once the element has its full list.
    FlushPendingGeometries();
    ComputeElementBox(*currentElement);
    currentElement = nullptr;
}

void GDSIIBinaryReader::CreateBoundary(const Record &) { CreateGeometry<BoundaryGeometry>(); }
void GDSIIBinaryReader::CreatePath(const Record &) { CreateGeometry<PathGeometry>(); }
void GDSIIBinaryReader::CreateSref(const Record &)
{
    CreateGeometry<SrefGeometry>();
    madeReference = true;
}

void GDSIIBinaryReader::CreateAref(const Record &)
{
    CreateGeometry<ArefGeometry>();
    madeReference = true;
}
void GDSIIBinaryReader::CreateText(const Record &) { CreateGeometry<TextGeometry>(); }
void GDSIIBinaryReader::CreateBox(const Record &) { CreateGeometry<BoxGeometry>(); }

void GDSIIBinaryReader::SetLayer(const Record &record)
{
    record.Int16(0, currentGeometry->layer);
}

void GDSIIBinaryReader::SetDataType(const Record &record)
{
    switch (currentGeometry->kind) {
    case BOUNDARY: record.Int16(0, static_cast<BoundaryGeometry *>(currentGeometry)->dataType); break;
    case PATH: record.Int16(0, static_cast<PathGeometry *>(currentGeometry)->dataType); break;
    default: break;
    }
}

void GDSIIBinaryReader::SetWidth(const Record &record)
{
    switch (currentGeometry->kind) {
    case PATH: record.Int32(0, static_cast<PathGeometry *>(currentGeometry)->width); break;
    case TEXT: record.Int32(0, static_cast<TextGeometry *>(currentGeometry)->width); break;
    default: break;
    }
}

void GDSIIBinaryReader::ReadXY(const Record &record)
{
    auto &points = currentGeometry->points;
    Point point;
    switch (currentGeometry->kind) {
    case BOUNDARY:
    case PATH:
    case BOX:
    case AREF: { // an array's three points; more or fewer are kept as read
        // A geometry of more than 8191 points needs several XY records;
        // each one's points follow those of the one before.
        const size_t first = points.size();
        // Whole points of 8 bytes; a shorter rest is dropped. A 40-byte record gives 5 points, and
        // a 16-byte one after it finds first = 5 and fills places 5 and 6.
        const size_t count = record.length / 8;
        points.resize(first + count);
        for (size_t i = 0; i < count; ++i) {
            record.Int32(8 * i, points[first + i].x);
            record.Int32(8 * i + 4, points[first + i].y);
        }
        break;
    }
    case TEXT:
    case SREF:
        // One point, the anchor; the rest of the payload is not used.
        if (record.Int32(0, point.x) && record.Int32(4, point.y))
            points.push_back(point);
        break;
    }
}

void GDSIIBinaryReader::EndGeometry(const Record &)
{
    // Nothing is handed over here: the geometry has been in pendingGeometries since its creation.
    currentGeometry = nullptr;
}

void GDSIIBinaryReader::SetStructureName(const Record &record)
{
    // Only the name is kept; it is looked up after the whole file is read, so a reference may come
    // before the structure it names.
    switch (currentGeometry->kind) {
    case SREF: static_cast<SrefGeometry *>(currentGeometry)->structureName = record.String(); break;
    case AREF: static_cast<ArefGeometry *>(currentGeometry)->structureName = record.String(); break;
    default: break;
    }
}

void GDSIIBinaryReader::SetColumnsAndRows(const Record &record)
{
    // Kept as read, even zero or negative: such an array places nothing.
    auto *array = static_cast<ArefGeometry *>(currentGeometry);
    // Columns come first: the payload 00 03 00 02 makes 3 columns and 2 rows.
    record.Int16(0, array->columns);
    record.Int16(2, array->rows);
}

void GDSIIBinaryReader::SetTextType(const Record &record)
{
    // The kind is not tested here, nor in the other actions that cast directly, so their table
    // rows must limit them to the kind they cast to.
    record.Int16(0, static_cast<TextGeometry *>(currentGeometry)->textType);
}

void GDSIIBinaryReader::SetPresentation(const Record &record)
{
    record.Int16(0, static_cast<TextGeometry *>(currentGeometry)->presentation);
}

void GDSIIBinaryReader::SetString(const Record &record)
{
    static_cast<TextGeometry *>(currentGeometry)->text = record.String();
}

void GDSIIBinaryReader::SetStrans(const Record &record)
{
    // The flag bits are stored undecoded in a signed field, so the top bit alone, 0x8000, reads as
    // -32768.
    switch (currentGeometry->kind) {
    case TEXT: record.Int16(0, static_cast<TextGeometry *>(currentGeometry)->strans); break;
    case SREF: record.Int16(0, static_cast<SrefGeometry *>(currentGeometry)->strans); break;
    case AREF: record.Int16(0, static_cast<ArefGeometry *>(currentGeometry)->strans); break;
    default: break;
    }
}

void GDSIIBinaryReader::SetMagnification(const Record &record)
{
    // A GDSII real has a base-16 exponent biased by 64, then a 56-bit fraction: 41 10 and six zero
    // bytes are 16 * 1/16 = 1.0.
    switch (currentGeometry->kind) {
    case TEXT: record.Real8(0, static_cast<TextGeometry *>(currentGeometry)->magnification); break;
    case SREF: record.Real8(0, static_cast<SrefGeometry *>(currentGeometry)->magnification); break;
    case AREF: record.Real8(0, static_cast<ArefGeometry *>(currentGeometry)->magnification); break;
    default: break;
    }
}

void GDSIIBinaryReader::SetAngle(const Record &record)
{
    switch (currentGeometry->kind) {
    case TEXT: record.Real8(0, static_cast<TextGeometry *>(currentGeometry)->angle); break;
    case SREF: record.Real8(0, static_cast<SrefGeometry *>(currentGeometry)->angle); break;
    case AREF: record.Real8(0, static_cast<ArefGeometry *>(currentGeometry)->angle); break;
    default: break;
    }
}

void GDSIIBinaryReader::SetPathType(const Record &record)
{
    switch (currentGeometry->kind) {
    case PATH: record.Int16(0, static_cast<PathGeometry *>(currentGeometry)->pathType); break;
    case TEXT: record.Int16(0, static_cast<TextGeometry *>(currentGeometry)->pathType); break;
    default: break;
    }
}

void GDSIIBinaryReader::AddProperty(const Record &record)
{
    Property property;
    // The attribute alone makes the entry, so one without a PROPVALUE stays listed. An attribute
    // that cannot be read makes none, and the cleared flag has its value skipped too.
    propertyAwaitsValue = record.Int16(0, property.attribute);
    if (propertyAwaitsValue)
        currentGeometry->properties.push_back(std::move(property));
}

void GDSIIBinaryReader::SetPropertyValue(const Record &record)
{
    if (!propertyAwaitsValue)
        return;
    currentGeometry->properties.back().value = record.String();
    // One value per attribute: after PROPATTR 5, a value "a" and a value "b", property 5 keeps "a"
    // and "b" is skipped.
    propertyAwaitsValue = false;
}

void GDSIIBinaryReader::SetBeginExtension(const Record &record)
{
    record.Int32(0, static_cast<PathGeometry *>(currentGeometry)->beginExtension);
}

void GDSIIBinaryReader::SetEndExtension(const Record &record)
{
    record.Int32(0, static_cast<PathGeometry *>(currentGeometry)->endExtension);
}

void GDSIIBinaryReader::SetBoxType(const Record &record)
{
    // The box type has its own field, and SetDataType ignores boxes, so a stray DATATYPE record
    // cannot overwrite it.
    record.Int16(0, static_cast<BoxGeometry *>(currentGeometry)->boxType);
}
