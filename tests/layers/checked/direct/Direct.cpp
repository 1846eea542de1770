#include "core/Paths.h"
#include "workplace/SerialAnalysis.h"
