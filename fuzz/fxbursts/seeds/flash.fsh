; Screen flashes: a delay, then fade in, hold and fade out towards a colour.
FLASH WHITE
  AT 0
  FADE_IN 0.1
  FULL 0.2
  FADE_OUT 0.4
  RGBA 255 255 255 200
ENDFLASH
