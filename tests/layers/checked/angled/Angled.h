#include <workplace/trace/TraceView.h>
