#include "AbstractLayoutReader.h"

#include "WideText.h"

bool AbstractLayoutReader::HasExtension(const std::wstring &fileName, const wchar_t *extension)
{
    const size_t dot = fileName.rfind(L'.');
    const size_t start = dot == std::wstring::npos ? 0 : dot + 1;
    return fileName.compare(start, std::wstring::npos, extension) == 0;
}

bool AbstractLayoutReader::OpenStream()
{
    // File names are UTF-8 bytes on our platform.
    stream.open(WideToUtf8(fileName), std::ios::in | std::ios::binary);
    return stream.is_open();
}
