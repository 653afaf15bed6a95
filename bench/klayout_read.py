# klayout -b -r bench/klayout_read.py -rd file=PATH
# Times KLayout's in-process read of a layout file, the peer of our reader;
# only the read itself is timed, not KLayout's start-up.
import sys
import time

import pya

layout = pya.Layout()
start = time.perf_counter()
layout.read(file)  # noqa: F821 -- defined by -rd file=PATH
elapsed = time.perf_counter() - start
print("klayout_ms=%d cells=%d" % (round(elapsed * 1000), layout.cells()))
sys.stdout.flush()
