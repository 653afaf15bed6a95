#include "ReadFailure.h"

#include <cstring>

namespace {

thread_local std::string failure;

} // namespace

void ClearReadFailure()
{
    failure.clear();
}

void SetReadFailure(const std::string &reason)
{
    if (failure.empty())
        failure = reason;
}

const std::string &LastReadFailure()
{
    return failure;
}

std::string ErrorText(int error)
{
    char text[256] = {};
    return strerror_r(error, text, sizeof text); // the GNU form: the text, here or static
}
