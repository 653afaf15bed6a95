# klayout -b -r klayout_round_trip.py -rd a=ORIGINAL -rd b=WRITTEN
#
# KLayout's comparison of a file with what our writer made of it: the same
# cells with the same instances (and their properties), and per layer and
# datatype, in every top cell flattened, the same shapes (as many, and an XOR
# without area: KLayout's XOR of two identical paths of width 0 keeps their
# degenerate outlines) and the same properties on them. Prints one line per
# difference, then "differences N".
import pya


def read(path):
    layout = pya.Layout()
    layout.read(path)
    return layout


def properties(layout, prop_id):
    if prop_id == 0:
        return ()
    return tuple(sorted((str(k), str(v)) for k, v in layout.properties(prop_id)))


def cell_facts(layout):
    facts = {}
    for cell in layout.each_cell():
        insts = []
        for inst in cell.each_inst():
            insts.append((layout.cell(inst.cell_index).name, str(inst.cplx_trans), inst.a.x, inst.a.y, inst.b.x,
                          inst.b.y, inst.na, inst.nb, properties(layout, inst.prop_id)))
        facts[cell.name] = sorted(insts)
    return facts


def shape_properties(layout, cell, index):
    found = []
    for shape in cell.shapes(index).each():
        if shape.prop_id:
            found.append((str(shape), properties(layout, shape.prop_id)))
    return sorted(found)


a = read(a)  # noqa: F821 -- set by -rd
b = read(b)  # noqa: F821 -- set by -rd
differences = []
facts_a, facts_b = cell_facts(a), cell_facts(b)
if sorted(facts_a) != sorted(facts_b):
    differences.append("cells %s against %s" % (sorted(facts_a), sorted(facts_b)))
for name in sorted(set(facts_a) & set(facts_b)):
    if facts_a[name] != facts_b[name]:
        differences.append("instances of %s differ" % name)
    for info in a.layer_infos():
        ia, ib = a.find_layer(info), b.find_layer(info)
        sa = shape_properties(a, a.cell(name), ia)
        sb = shape_properties(b, b.cell(name), ib) if ib is not None else []
        if sa != sb:
            differences.append("properties of %s on %d/%d differ: %d against %d" % (name, info.layer, info.datatype,
                                                                                   len(sa), len(sb)))
tops = sorted(c.name for c in a.top_cells())
for info in a.layer_infos():
    ib = b.find_layer(info)
    for top in tops:
        ra = pya.Region(a.cell(top).begin_shapes_rec(a.find_layer(info)))
        rb = pya.Region(b.cell(top).begin_shapes_rec(ib)) if ib is not None and b.has_cell(top) else pya.Region()
        xor = ra ^ rb
        if xor.area() != 0:
            differences.append("XOR on %d/%d under %s: area %d" % (info.layer, info.datatype, top, xor.area()))
        if ra.count() != rb.count():
            differences.append("%d against %d shapes on %d/%d under %s" % (ra.count(), rb.count(), info.layer,
                                                                           info.datatype, top))
for line in differences:
    print(line)
print("differences %d" % len(differences))
