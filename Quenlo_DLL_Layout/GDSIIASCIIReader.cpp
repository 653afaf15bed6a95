/*
 * Stores the name and can open the stream, but parses nothing and reports failure.
 */
#include "GDSIIASCIIReader.h"

bool GDSIIASCIIReader::CanRead(const std::wstring &name)
{
    fileName = name;
    return false;
}

bool GDSIIASCIIReader::Read(Layout *target)
{
    if (target) {
        layout = target;
        OpenStream();
    }
    return false;
}
