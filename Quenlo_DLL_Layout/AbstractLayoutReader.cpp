#include "AbstractLayoutReader.h"

#include "WideText.h"

#include <filesystem>

bool AbstractLayoutReader::HasExtension(const std::wstring &fileName, const wchar_t *extension)
{
    const size_t dot = fileName.rfind(L'.');
    const size_t start = dot == std::wstring::npos ? 0 : dot + 1;
    return fileName.compare(start, std::wstring::npos, extension) == 0;
}

bool AbstractLayoutReader::OpenStream()
{
    // File names are UTF-8 bytes on our platform.
    const std::string path = WideToUtf8(fileName);
    // A directory opens like a file here but reads as nothing; it is not a
    // layout file, so it must not pass for an empty one.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return false;
    stream.open(path, std::ios::in | std::ios::binary);
    return stream.is_open();
}
