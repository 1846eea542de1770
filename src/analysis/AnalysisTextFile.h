#pragma once
// The two analysis text files of the data folder (t_zakl.txt, t_dom.txt) are
// written by the core's conclusion-trace writer: Windows-1251, CR LF, flushed
// per line.

#include "core/TextTables.h"

namespace talvesk::analysis {

using AnalysisTextFile = talvesk::ZaklWriter;

}  // namespace talvesk::analysis
