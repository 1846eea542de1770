#include "../../workplace/WorkplaceModel.h"
