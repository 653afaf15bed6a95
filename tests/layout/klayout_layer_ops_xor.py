# klayout -b -r klayout_layer_ops_xor.py -rd a=ORIGINAL -rd b=OURS -rd op=OP ...
#
# KLayout's judgement of our booleans, sizing and comparison: per top cell
# of ORIGINAL, KLayout's own result on the regions of the cell's shapes
# through its whole hierarchy, against the shapes of OUT in OURS' cell of
# that name. Prints one line per difference, then "differences N":
#   op=and|or|xor|not  -rd ina=1/0,3/0 -rd inb=2/0 -rd out=100/0
#   op=size            -rd ina=1/0 -rd dx=50 -rd dy=50 -rd mode=2 -rd out=101/0
#   op=compare         -rd c=OTHER: every pair, ORIGINAL's XOR OTHER's
# An XOR that has area is a difference: exactly on Manhattan results,
# beyond one database unit (shrunk by 1) on others. Our polygons must not
# overlap.
import pya


def read(path):
    layout = pya.Layout()
    layout.read(path)
    return layout


def pair_list(text):
    return [tuple(int(v) for v in item.split("/")) for item in text.split(",") if item]


def region(layout, cell, pairs):
    r = pya.Region()
    for layer, datatype in pairs:
        index = layout.find_layer(layer, datatype)
        if index is not None:
            r += pya.Region(cell.begin_shapes_rec(index))
    return r


def is_manhattan(r):
    for polygon in r.each():
        points = list(polygon.each_point_hull())
        for k in range(len(points)):
            p, q = points[k], points[(k + 1) % len(points)]
            if p.x != q.x and p.y != q.y:
                return False
    return True


a_layout, b_layout = read(a), read(b)
differences = 0


def judge(name, pair, theirs, mine):
    global differences
    raw = sum(p.area() for p in mine.each())
    if raw - mine.area() > mine.count():
        print("%s %d/%d: our polygons overlap (%d against %d)" % (name, pair[0], pair[1], raw, mine.area()))
        differences += 1
    xor = theirs ^ mine
    if not is_manhattan(theirs) or not is_manhattan(mine):
        xor = xor.sized(-1)
    if not xor.is_empty() and xor.area() > 0:
        print("%s %d/%d: XOR has %d polygons, area %d" % (name, pair[0], pair[1], xor.count(), xor.area()))
        differences += 1


def ours(name, pair):
    cell = b_layout.cell(name)
    index = b_layout.find_layer(pair[0], pair[1])
    if cell is None or index is None:
        return pya.Region()
    return pya.Region(cell.shapes(index))


if op == "compare":
    c_layout = read(c)
    for top in a_layout.top_cells():
        other = c_layout.cell(top.name)
        if other is None or top.name == "$$$CONTEXT_INFO$$$":
            continue
        pairs = set()
        for lay in (a_layout, c_layout):
            for i in lay.layer_indexes():
                pairs.add((lay.get_info(i).layer, lay.get_info(i).datatype))
        for pair in sorted(pairs):
            theirs = region(a_layout, top, [pair]) ^ region(c_layout, other, [pair])
            judge(top.name, pair, theirs, ours(top.name, pair))
else:
    out_pair = pair_list(out)[0]
    for top in a_layout.top_cells():
        if top.name == "$$$CONTEXT_INFO$$$":
            continue
        ra = region(a_layout, top, pair_list(ina))
        if op == "size":
            theirs = ra.sized(int(dx), int(dy), int(mode))
        else:
            rb = region(a_layout, top, pair_list(inb))
            theirs = {"and": ra & rb, "or": ra | rb, "xor": ra ^ rb, "not": ra - rb}[op]
        judge(top.name, out_pair, theirs, ours(top.name, out_pair))
print("differences %d" % differences)
