# klayout -b -r klayout_placed_shapes.py -rd dir=FOLDER -rd out=FILE
#
# KLayout's own view of every *.gds file in FOLDER, for the comparison in
# KLayoutComparisonTests.cpp: per layer number, the shapes placed through the
# whole hierarchy from the top cells, and the box of their placed points.
# Written to FILE, in file name order:
#   file NAME
#   layer NUMBER shapes COUNT box LEFT BOTTOM RIGHT TOP
#   error NAME MESSAGE            (when KLayout cannot read the file)
#
# KLayout keys layers by (layer, datatype) and texts by (layer, texttype);
# our model keys them by layer number only, so the counts and boxes of all
# datatypes of a number are summed here. What a shape contributes to the box
# is what our model holds as its points: a polygon's or box's corners, a
# path's centre line (not its width) and a text's anchor.
import os

import pya

names = sorted(n for n in os.listdir(dir) if n.endswith(".gds"))  # noqa: F821 -- set by -rd
with open(out, "w") as report:  # noqa: F821 -- set by -rd
    for name in names:
        layout = pya.Layout()
        try:
            layout.read(os.path.join(dir, name))  # noqa: F821
        except Exception as error:  # KLayout raises RuntimeError for bad files
            report.write("error %s %s\n" % (name, str(error).replace("\n", " ")))
            continue
        layers = {}
        for index in layout.layer_indexes():
            number = layout.get_info(index).layer
            for top in layout.top_cells():
                shapes = top.begin_shapes_rec(index)
                while not shapes.at_end():
                    shape = shapes.shape()
                    trans = shapes.trans()
                    if shape.is_text():
                        points = [trans * shape.text.trans.disp.to_p()]
                    elif shape.is_path():
                        points = [trans * p for p in shape.path.each_point()]
                    elif shape.is_box():
                        box = shape.box.transformed(trans)
                        points = [box.p1, box.p2]
                    else:
                        box = shape.polygon.transformed(trans).bbox()
                        points = [box.p1, box.p2]
                    entry = layers.setdefault(number, [0, None])
                    entry[0] += 1
                    for p in points:
                        if entry[1] is None:
                            entry[1] = [p.x, p.y, p.x, p.y]
                        else:
                            box = entry[1]
                            box[0], box[1] = min(box[0], p.x), min(box[1], p.y)
                            box[2], box[3] = max(box[2], p.x), max(box[3], p.y)
                    shapes.next()
        report.write("file %s\n" % name)
        for number in sorted(layers):
            count, box = layers[number]
            report.write("layer %d shapes %d box %d %d %d %d\n" % ((number, count) + tuple(box)))
