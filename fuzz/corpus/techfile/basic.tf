layerDefinitions(
 techLayers(
 ;( LayerName Layer# Abbreviation )
 ( Oxide 1 Oxide )
 ( Poly 10 Poly )
 ( Metal1 0 M1 )
 )
)
