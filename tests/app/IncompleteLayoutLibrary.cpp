// A layout library for the loader's tests that lacks the one export named
// by a WITHOUT_ definition. The others exist and do nothing, except that the
// optional writer exists only when WITH_WriteLayoutToFile is defined (and
// then fails every write).

#include <string>

struct Layout;

#define TEST_LAYOUT_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef WITHOUT_CreateLayoutFromFile
TEST_LAYOUT_EXPORT Layout *CreateLayoutFromFile(std::wstring)
{
    return nullptr;
}
#endif

#ifndef WITHOUT_ReadLayoutFromFile
TEST_LAYOUT_EXPORT void ReadLayoutFromFile(std::wstring, Layout *) {}
#endif

#ifndef WITHOUT_ClearLayout
TEST_LAYOUT_EXPORT void ClearLayout(Layout *) {}
#endif

#ifndef WITHOUT_CopyLayout
TEST_LAYOUT_EXPORT void CopyLayout(Layout *, Layout *) {}
#endif

#ifndef WITHOUT_FreeLayout
TEST_LAYOUT_EXPORT void FreeLayout(Layout **) {}
#endif

#ifdef WITH_WriteLayoutToFile
TEST_LAYOUT_EXPORT bool WriteLayoutToFile(std::wstring, Layout *)
{
    return false;
}
#endif
