#include "raster/raster_image.h"
