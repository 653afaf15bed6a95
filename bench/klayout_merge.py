# KLayout's side of bench/geombench.sh: reads $file and merges every
# layer/datatype of each top cell through its hierarchy (flat Region), as
# our flat Heal does. Prints "read=MS merge=MS polygons=N".
import time
import pya

start = time.time()
layout = pya.Layout()
layout.read(file)
read = time.time()
polygons = 0
for top in layout.top_cells():
    for index in layout.layer_indexes():
        polygons += pya.Region(top.begin_shapes_rec(index)).merged().count()
merged = time.time()
print("read=%d merge=%d polygons=%d" % ((read - start) * 1000, (merged - read) * 1000, polygons))
