techLayers(
 ( Early 1 E )
)
layerDefinitions(
