/*
 * Walks the layout once, library by library, and hands each line to the callback as soon as it is
 * built, so nothing is collected and the output follows the order of the vectors. Library and
 * element pointers are dereferenced unchecked, so none of them may be null.
 */
#include "LayoutSummary.h"

#include "Layout.h"
#include "WideText.h"

void SummarizeLayout(const Layout &layout, const std::function<void(const std::string &)> &emitLine)
{
    const std::string fileName = WideToUtf8(layout.fileName);
    emitLine("\nDumping information for file '" + fileName + "'...");
    emitLine("\tInput file has " + std::to_string(layout.libraries.size()) + " libraries");
    // With no libraries this loop is skipped and just the two opening lines and the closing one
    // come out.
    for (size_t i = 0; i < layout.libraries.size(); ++i) {
        const Library &library = *layout.libraries[i];
        const std::string index = std::to_string(i);
        emitLine("\t  - Library [" + index + "] has name '" + library.name + "' and contains "
                 + std::to_string(library.elements.size()) + " elements:");
        for (const Element *element : library.elements)
            emitLine("\t    * " + element->name + " (contains " + std::to_string(element->geometries.size())
                     + " geometries)");
        emitLine("\t  - Library [" + index + "] also contains " + std::to_string(library.layers.size())
                 + " layers (in order of appearance):");
        for (const Layer &layer : library.layers) {
            std::string line = "\t    * " + std::to_string(layer.number);
            // Brackets appear only for a named layer: number 7 gives "7", and with the name M1 it
            // gives "7 [M1]".
            if (!layer.name.empty())
                line += " [" + layer.name + "]";
            emitLine(line);
        }
    }
    emitLine("Dumping information for file '" + fileName + "' is done.\n");
}
