#pragma once
// Only the core and the standard library; names of upper folders in text or
// comments are no includes: see database/Connection.h and <QString>.
#include <queue>
#include <string>

#include "core/IniFile.h"
#include "core/W12ECGObj.h"
