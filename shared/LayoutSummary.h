#pragma once

// The text summary of a layout: file name, libraries, each library's
// elements with their geometry counts, and its layers. Shared by the DUMP
// item module (which logs each line) and the gdsdump tool (which prints
// them), so both say exactly the same. Plain C++: no Qt, no layout library.

#include <functional>
#include <string>

struct Layout;

// Calls `emitLine` once per line, in order, with UTF-8 text. Leading "\n"
// and "\t" characters are part of the lines. Reads the layout, changes nothing.
void SummarizeLayout(const Layout &layout, const std::function<void(const std::string &)> &emitLine);
