#pragma once
// Names that only resemble a forbidden folder, and the folder in a comment or
// a string: none of them is an include of it.
#include "core/Paths.h"
#include "workplaces/Other.h"
#include "myworkplace/Other.h"
#include "reports/workplace/Nested.h"
#include <QString>
// #include "workplace/Commented.h" is not an include at the start of a line.
inline const char* kText = "#include \"workplace/InAString.h\"";
