# klayout -b -r tests/layout/klayout_summary.py -rd file=PATH
# Prints, per cell in name order, its instances and its shapes per layer
# number (all datatypes together): "cell NAME insts N LAYER:COUNT ...".
import pya

layout = pya.Layout()
layout.read(file)  # noqa: F821 -- defined by -rd file=PATH
lines = []
for cell in layout.each_cell():
    counts = {}
    for index in layout.layer_indexes():
        n = cell.shapes(index).size()
        if n:
            number = layout.get_info(index).layer
            counts[number] = counts.get(number, 0) + n
    line = "cell %s insts %d" % (cell.name, cell.child_instances())
    for number in sorted(counts):
        line += " %d:%d" % (number, counts[number])
    lines.append((cell.name.encode("utf-8"), line))
for _, line in sorted(lines):
    print(line)
