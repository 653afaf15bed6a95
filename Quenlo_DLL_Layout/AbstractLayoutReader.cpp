/*
 * Name tests, message quoting and file opening shared by the layout readers. OpenStream works on
 * the name stored in the reader beforehand and leaves the reason for a failure with
 * SetReadFailure.
 */
#include "AbstractLayoutReader.h"

#include "ReadFailure.h"
#include "WideText.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <filesystem>

bool AbstractLayoutReader::HasExtension(const std::wstring &fileName, const wchar_t *extension)
{
    const size_t dot = fileName.rfind(L'.');
    // Only the file's letters are folded. In chip.GDS the dot is at 4, so start is 5 and 8 - 5
    // matches the length 3 of "gds".
    const size_t start = dot == std::wstring::npos ? 0 : dot + 1;
    const size_t length = std::wcslen(extension);
    if (fileName.size() - start != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = fileName[start + i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != extension[i])
            return false;
    }
    return true;
}

std::wstring AbstractLayoutReader::WithoutCompressedSuffix(const std::wstring &fileName)
{
    // A file named just gz matches too; 2 - 3 wraps to a huge count, which substr cuts at the
    // name's end, so the name comes back whole.
    return HasExtension(fileName, L"gz") ? fileName.substr(0, fileName.size() - 3) : fileName;
}

std::string AbstractLayoutReader::Quoted(const std::wstring &fileName)
{
    const size_t slash = fileName.rfind(L'/');
    return "'" + WideToUtf8(slash == std::wstring::npos ? fileName : fileName.substr(slash + 1)) + "'";
}

bool AbstractLayoutReader::OpenStream()
{
    // File names are UTF-8 bytes on our platform.
    const std::string path = WideToUtf8(fileName);
    // A directory opens like a file here but reads as nothing; it is not a
    // layout file, so it must not pass for an empty one.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        SetReadFailure(Quoted(fileName) + " is a folder, not a layout file");
        return false;
    }
    // A failing open need not set errno, and a stale value must not reach the message.
    errno = 0;
    stream.open(path, std::ios::in | std::ios::binary);
    if (!stream.is_open()) {
        SetReadFailure(Quoted(fileName) + " cannot be opened: " +
                       (errno != 0 ? ErrorText(errno) : std::string("it is missing or not readable")));
        return false;
    }
    return true;
}
