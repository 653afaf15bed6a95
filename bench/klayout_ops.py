# KLayout's side of bench/opsbench.sh: reads $file and does $op (and, xor,
# size) on the operands opsbench took ($a and $b as L/D, $b "split": every
# second shape of $a), flat per top cell with Region.
# Prints "read=MS op=MS polygons=N".
import time
import pya

start = time.time()
layout = pya.Layout()
layout.read(file)
read = time.time()


def index_of(text):
    layer, datatype = (int(v) for v in text.split("/"))
    return layout.find_layer(layer, datatype)


regions = []
for top in layout.top_cells():
    if b == "split":
        ra, rb = pya.Region(), pya.Region()
        for k, it in enumerate(top.begin_shapes_rec(index_of(a)).each()):
            (rb if k % 2 else ra).insert(it.shape().polygon.transformed(it.trans()))
    else:
        ra = pya.Region(top.begin_shapes_rec(index_of(a)))
        rb = pya.Region(top.begin_shapes_rec(index_of(b)))
    regions.append((ra, rb))
begin = time.time()
polygons = 0
for ra, rb in regions:
    if op == "size":
        result = ra.sized(50, 50, 2)
    elif op == "xor":
        result = ra ^ rb
    else:
        result = ra & rb
    polygons += result.count()
end = time.time()
print("read=%d op=%d polygons=%d" % ((read - start) * 1000, (end - begin) * 1000, polygons))
