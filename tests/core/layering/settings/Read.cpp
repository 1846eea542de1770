#include "settings/EcgSettings.h"
