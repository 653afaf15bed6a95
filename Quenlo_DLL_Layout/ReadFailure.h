#pragma once

// Why the last read on this thread failed, in one line a user can act on;
// the optional export DescribeLastReadFailure hands it out. Kept per thread,
// so reads on several threads do not mix their reasons.

#include <string>

void ClearReadFailure();
// Keeps the first reason of a read: later ones follow from it.
void SetReadFailure(const std::string &reason);
const std::string &LastReadFailure();
// The system's text for an errno value.
std::string ErrorText(int error);
