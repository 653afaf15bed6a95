# KLayout's side of bench/runbench.sh: read $input, keep the layers whose
# layer number lies in 0..1000 (every layer of the test files, as the
# Extract of the flow keeps them), write $output.
import pya

layout = pya.Layout()
layout.read(input)
for index in layout.layer_indexes():
    info = layout.get_info(index)
    if not (0 <= info.layer <= 1000):
        layout.delete_layer(index)
layout.write(output)
