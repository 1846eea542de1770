#include "shell/WorkstationState.h"
