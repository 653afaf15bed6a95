controls(
 techParams(
  ( lambda 1.0 )
 )
)
layerDefinitions(
 techLayers(
 ( Oxide 1 Oxide )
 )
 techPurposes(
 ( drawing 252 drw )
 )
)
layerDefinitions(
 techLayers(
 ( Thin 1 Thin )
 ( Neg -1 N )
 ( Top 255 T )
 )
)
