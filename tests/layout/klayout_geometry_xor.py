# klayout -b -r klayout_geometry_xor.py -rd a=ORIGINAL -rd b=OURS -rd mode=merge|flatten
#
# KLayout's judgement of our Heal (flat merge) or Flatten of ORIGINAL: per
# top cell and layer/datatype, the region of ORIGINAL's shapes through the
# whole hierarchy against the shapes of OURS' top cell (merge: KLayout's
# Region.merged(); flatten: KLayout's own flattened region). Prints one line
# per difference, then "differences N":
# - an XOR that has area: exactly (Manhattan layers), or beyond one
#   database unit (shrunk by 1, other layers);
# - merge: polygons of OURS that overlap (their areas add up to more than
#   their union), or shapes left in cells below the top;
# - flatten: references left in the top cell, or a count of shapes that
#   differs from KLayout's flattened count.
import pya


def read(path):
    layout = pya.Layout()
    layout.read(path)
    return layout


def pairs(layout):
    return {(layout.get_info(i).layer, layout.get_info(i).datatype): i for i in layout.layer_indexes()}


def is_manhattan(region):
    for polygon in region.each():
        points = list(polygon.each_point_hull())
        for k in range(len(points)):
            p, q = points[k], points[(k + 1) % len(points)]
            if p.x != q.x and p.y != q.y:
                return False
    return True


a_layout, b_layout = read(a), read(b)
a_pairs, b_pairs = pairs(a_layout), pairs(b_layout)
# KLayout takes its context cell in when it reads the file: look for it in
# the bytes.
with open(a, "rb") as original:
    has_context = b"$$$CONTEXT_INFO$$$" in original.read()
differences = 0
for top in a_layout.top_cells():
    ours = b_layout.cell(top.name)
    if ours is None:
        print("top cell %s missing" % top.name)
        differences += 1
        continue
    if mode == "flatten" and ours.child_instances() > 0:
        print("%s: %d references left" % (top.name, ours.child_instances()))
        differences += 1
    for pair, index in sorted(a_pairs.items()):
        theirs = pya.Region(top.begin_shapes_rec(index))
        mine = pya.Region()
        b_index = b_pairs.get(pair)
        if b_index is not None:
            mine = pya.Region(ours.begin_shapes_rec(b_index)) if mode == "flatten" else pya.Region(ours.shapes(b_index))
        if mode == "merge":
            theirs = theirs.merged()
            # Areas of polygons with slanted edges are rounded to whole
            # units, each by up to one.
            raw = sum(p.area() for p in mine.each())
            if raw - mine.area() > mine.count():
                print("%s %d/%d: our polygons overlap (%d against %d)" % (top.name, pair[0], pair[1], raw, mine.area()))
                differences += 1
            # Cells of KLayout's own libraries (named in a context cell) are
            # made anew by KLayout when it reads a file, whatever the file
            # holds of them.
            if b_index is not None and not has_context:
                below = pya.Region(ours.begin_shapes_rec(b_index)).count() - mine.count()
                if below:
                    print("%s %d/%d: %d shapes left below the top cell" % (top.name, pair[0], pair[1], below))
                    differences += 1
        else:
            flat_count = sum(1 for _ in top.begin_shapes_rec(index).each() if not _.shape().is_text())
            our_count = sum(1 for s in ours.shapes(b_index).each() if not s.is_text()) if b_index is not None else 0
            if flat_count != our_count:
                print("%s %d/%d: %d shapes, KLayout flattens %d" % (top.name, pair[0], pair[1], our_count, flat_count))
                differences += 1
        xor = theirs ^ mine
        if not is_manhattan(theirs) or not is_manhattan(mine):
            xor = xor.sized(-1)
        # KLayout keeps degenerate outlines of width 0 in an XOR (of paths
        # of width 0, say): no area, no difference.
        if not xor.is_empty() and xor.area() > 0:
            print("%s %d/%d: XOR has %d polygons, area %d" % (top.name, pair[0], pair[1], xor.count(), xor.area()))
            differences += 1
print("differences %d" % differences)
