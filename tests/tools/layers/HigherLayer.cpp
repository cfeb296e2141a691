// Must not build: the csv layer reaches into the input layer above it.
#include "csv/CsvReader.h"
#include "input/RowCells.h"
