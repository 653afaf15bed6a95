/*
 * Picks files by extension; Read keeps a non-null target, then fails.
 */
#include "MSKReader.h"

bool MSKReader::CanRead(const std::wstring &name)
{
    fileName = name;
    return HasExtension(fileName, L"msk");
}

bool MSKReader::Read(Layout *target)
{
    if (target)
        layout = target;
    return false;
}
