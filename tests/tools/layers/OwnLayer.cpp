// Builds: a file of the csv layer includes its own headers.
#include "csv/CsvReader.h"
#include "csv/CsvStart.h"
