layerDefinitions(
 techLayers(
 ( MÃ©tal 1 M )
 ( éÿ 10 bad )
 ( æ¼¢å­— 0 K )
 )
