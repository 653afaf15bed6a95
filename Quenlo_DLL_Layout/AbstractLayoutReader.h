#pragma once

#include <fstream>
#include <string>

struct Layout;

// Base of the layout readers. A reader lives for one call of the library:
// CanRead decides by the file name alone, Read fills the given layout.
class AbstractLayoutReader {
public:
    virtual ~AbstractLayoutReader() = default;

    // Stores the name, then answers whether this reader takes the file.
    virtual bool CanRead(const std::wstring &fileName) = 0;
    // Reads the stored file into `layout`; true on success.
    virtual bool Read(Layout *layout) = 0;

    std::wstring fileName;
    Layout *layout = nullptr; // not owning
    std::ifstream stream;

    // True when the text after the last '.' of the whole name (or the whole
    // name when it has no '.') equals `extension` (lower case, ASCII) in any
    // case.
    static bool HasExtension(const std::wstring &fileName, const wchar_t *extension);
    // The name without a final ".gz" (in any case): chip.gds.gz -> chip.gds.
    static std::wstring WithoutCompressedSuffix(const std::wstring &fileName);
    // The name's last part (after the last '/'), in quotes, for messages.
    static std::string Quoted(const std::wstring &fileName);

protected:
    // Opens the stored file for binary input; on failure says why
    // (ReadFailure.h).
    bool OpenStream();
};
