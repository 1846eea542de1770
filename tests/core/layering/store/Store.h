#include "database/store/TalveskEcgDb.h"
